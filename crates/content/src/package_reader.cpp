// Field lists of the package and catalog records for the shared record reader. Keys outside a list
// are skipped at every level; a listed key given twice, a missing required key or a value of the
// wrong kind refuses the whole text.
#include <glm/vec2.hpp>

#include "engine/reader/record.hpp"
#include "zandrel_content/package.hpp"

namespace glm {

// A point is [x, y]: exactly two numbers. Internal linkage, so that another library reading points
// its own way cannot clash with this one; found by argument-dependent lookup from the record reader.
static engine::reader::Status read_value(engine::reader::Node node, vec2& out,
                                         const engine::reader::Rules& rules) {
    using namespace engine::reader;
    if (node.kind() != Kind::Array) return engine::Err(invalid_type(node, "a point [x, y]"));
    if (node.size() != 2) return engine::Err(invalid_length(node, "a point [x, y]"));
    auto item = node.children().begin();
    for (float* coordinate : {&out.x, &out.y}) {
        Status status = read_value(*item, *coordinate, rules);
        if (!status) return status;
        ++item;
    }
    return {};
}

}  // namespace glm

namespace zandrel_content::manifest {
namespace {

using engine::reader::defaulted;
using engine::reader::Node;
using engine::reader::optional;
using engine::reader::required;
using engine::reader::Rules;
using engine::reader::Status;

constexpr std::array<std::string_view, 5> kFacingSpellings = {"left", "right", "neutral", "top", "down"};

}  // namespace

// The overloads below stay in this namespace so that the reader's container templates find them.
Status read_value(Node node, AuthoredFacing& out, const Rules&) {
    return engine::reader::read_enum(node, out, "AuthoredFacing", kFacingSpellings);
}

Status read_value(Node node, RuntimePresentation& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "RuntimePresentation",
                                       defaulted("authored_facing", &RuntimePresentation::authored_facing));
}

Status read_value(Node node, RuntimeTransform& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "RuntimeTransform",
                                       required("position", &RuntimeTransform::position),
                                       required("rotation_radians", &RuntimeTransform::rotation_radians),
                                       required("scale", &RuntimeTransform::scale));
}

Status read_value(Node node, RuntimeProjectionDepthCorner& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "RuntimeProjectionDepthCorner",
                                       required("point_id", &RuntimeProjectionDepthCorner::point_id),
                                       required("position", &RuntimeProjectionDepthCorner::position));
}

Status read_value(Node node, RuntimeMesh& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "RuntimeMesh",
                                       required("vertices", &RuntimeMesh::vertices),
                                       required("indices", &RuntimeMesh::indices));
}

Status read_value(Node node, RuntimeRegionMesh& out, const Rules& rules) {
    return engine::reader::read_record(
        node, out, rules, "RuntimeRegionMesh", required("role", &RuntimeRegionMesh::role),
        required("vertices", &RuntimeRegionMesh::vertices), required("indices", &RuntimeRegionMesh::indices));
}

Status read_value(Node node, RuntimeStrokeRun& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "RuntimeStrokeRun",
                                       required("closed", &RuntimeStrokeRun::closed));
}

Status read_value(Node node, RuntimeStrokeMesh& out, const Rules& rules) {
    return engine::reader::read_record(
        node, out, rules, "RuntimeStrokeMesh", required("has_outline", &RuntimeStrokeMesh::has_outline),
        required("stroke_width_meters", &RuntimeStrokeMesh::stroke_width_meters),
        required("vertices", &RuntimeStrokeMesh::vertices), required("indices", &RuntimeStrokeMesh::indices),
        defaulted("runs", &RuntimeStrokeMesh::runs));
}

Status read_value(Node node, RuntimeComponent& out, const Rules& rules) {
    return engine::reader::read_record(
        node, out, rules, "RuntimeComponent", required("component_id", &RuntimeComponent::component_id),
        required("name", &RuntimeComponent::name),
        optional("parent_component_id", &RuntimeComponent::parent_component_id),
        required("z_index", &RuntimeComponent::z_index),
        optional("component_pivot", &RuntimeComponent::component_pivot),
        optional("local_pivot", &RuntimeComponent::local_pivot),
        required("local_transform", &RuntimeComponent::local_transform),
        defaulted("projection_depth_meters", &RuntimeComponent::projection_depth_meters),
        optional("projection_depth_corners", &RuntimeComponent::projection_depth_corners),
        optional("mesh", &RuntimeComponent::mesh),
        optional("closed_region_mesh", &RuntimeComponent::closed_region_mesh),
        optional("contour_stroke_mesh", &RuntimeComponent::contour_stroke_mesh),
        optional("source_asset_key", &RuntimeComponent::source_asset_key),
        optional("source_asset_id", &RuntimeComponent::source_asset_id));
}

Status read_value(Node node, RuntimeFrameTransform& out, const Rules& rules) {
    return engine::reader::read_record(
        node, out, rules, "RuntimeFrameTransform", required("position", &RuntimeFrameTransform::position),
        required("rotation_radians", &RuntimeFrameTransform::rotation_radians));
}

Status read_value(Node node, RuntimeAttachmentFrame& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "RuntimeAttachmentFrame",
                                       required("frame_id", &RuntimeAttachmentFrame::frame_id),
                                       required("role", &RuntimeAttachmentFrame::role),
                                       required("asset_transform", &RuntimeAttachmentFrame::asset_transform));
}

Status read_value(Node node, RuntimeRegion& out, const Rules& rules) {
    return engine::reader::read_record(
        node, out, rules, "RuntimeRegion", required("region_id", &RuntimeRegion::region_id),
        required("name", &RuntimeRegion::name), required("role", &RuntimeRegion::role),
        required("geometry_source", &RuntimeRegion::geometry_source),
        required("source_component_id", &RuntimeRegion::source_component_id),
        defaulted("vertices", &RuntimeRegion::vertices), defaulted("indices", &RuntimeRegion::indices));
}

Status read_value(Node node, RawRuntimeManifest& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "RuntimeManifest",
                                       required("schema_version", &RawRuntimeManifest::schema_version),
                                       required("asset_id", &RawRuntimeManifest::asset_id),
                                       required("asset_key", &RawRuntimeManifest::asset_key),
                                       required("asset_type", &RawRuntimeManifest::asset_type),
                                       required("asset_category", &RawRuntimeManifest::asset_category),
                                       required("asset_pivot", &RawRuntimeManifest::asset_pivot),
                                       defaulted("presentation", &RawRuntimeManifest::presentation),
                                       required("components", &RawRuntimeManifest::components),
                                       defaulted("attachment_frames", &RawRuntimeManifest::attachment_frames),
                                       defaulted("regions", &RawRuntimeManifest::regions));
}

Status read_value(Node node, RuntimeCatalogAsset& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "RuntimeCatalogAsset",
                                       required("asset_key", &RuntimeCatalogAsset::asset_key),
                                       required("asset_type", &RuntimeCatalogAsset::asset_type),
                                       required("asset_category", &RuntimeCatalogAsset::asset_category));
}

Status read_value(Node node, RuntimeCatalog& out, const Rules& rules) {
    return engine::reader::read_record(node, out, rules, "RuntimeCatalog",
                                       required("schema_version", &RuntimeCatalog::schema_version),
                                       required("assets", &RuntimeCatalog::assets));
}

engine::Result<RuntimeManifest, std::string> read_manifest(std::string_view json) {
    auto raw = engine::reader::read_json<RawRuntimeManifest>(json);
    if (!raw) return engine::Err(raw.error().to_string());
    return RuntimeManifest::try_from(std::move(raw).value());
}

engine::Result<RuntimeCatalog, std::string> read_catalog(std::string_view json) {
    auto catalog = engine::reader::read_json<RuntimeCatalog>(json);
    if (!catalog) return engine::Err(catalog.error().to_string());
    return std::move(catalog).value();
}

}  // namespace zandrel_content::manifest

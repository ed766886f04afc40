// One asset package as the game reads it: the records of a package, their conversion from the raw
// read form, the structural checks every loaded asset passes, and the content library's error type.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_content/error.hpp"

namespace zandrel_content::manifest {

// The error of content loading and checking: one line of English text.
class ContentError : public OneLineError<ContentError> {
  public:
    static constexpr std::string_view kTypeName = "ContentError";
    using OneLineError::OneLineError;
};

// Direction the artwork faces as drawn; only left and right artwork is ever mirrored.
enum class AuthoredFacing { left, right, neutral, top, down };

std::string_view to_string(AuthoredFacing facing);
std::optional<AuthoredFacing> authored_facing_from_string(std::string_view text);

using Point = glm::vec2;

struct RuntimePresentation {
    AuthoredFacing authored_facing = AuthoredFacing::neutral;
    friend bool operator==(const RuntimePresentation&, const RuntimePresentation&) = default;
};

// Places a component's frame in its parent's: position + R(rotation) · (scale × p).
struct RuntimeTransform {
    Point position{0.0f, 0.0f};
    float rotation_radians = 0.0f;
    Point scale{1.0f, 1.0f};
    friend bool operator==(const RuntimeTransform&, const RuntimeTransform&) = default;
};

struct RuntimeProjectionDepthCorner {
    std::string point_id;
    Point position{0.0f, 0.0f};
    friend bool operator==(const RuntimeProjectionDepthCorner&,
                           const RuntimeProjectionDepthCorner&) = default;
};

// A triangle list: indices in consecutive triples into the vertices of the same mesh.
struct RuntimeMesh {
    std::vector<Point> vertices;
    std::vector<std::uint32_t> indices;
    friend bool operator==(const RuntimeMesh&, const RuntimeMesh&) = default;
};

// The filled inside of a closed outline (the eyes of characters).
struct RuntimeRegionMesh {
    std::string role;
    std::vector<Point> vertices;
    std::vector<std::uint32_t> indices;
    friend bool operator==(const RuntimeRegionMesh&, const RuntimeRegionMesh&) = default;
};

struct RuntimeStrokeRun {
    bool closed = false;
    friend bool operator==(const RuntimeStrokeRun&, const RuntimeStrokeRun&) = default;
};

// The outline of a component, triangulated as a band.
struct RuntimeStrokeMesh {
    bool has_outline = false;
    float stroke_width_meters = 0.0f;
    std::vector<Point> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<RuntimeStrokeRun> runs;
    friend bool operator==(const RuntimeStrokeMesh&, const RuntimeStrokeMesh&) = default;
};

struct RuntimeComponent {
    std::string component_id;
    std::string name;
    std::optional<std::string> parent_component_id;
    std::int32_t z_index = 0;
    std::optional<Point> component_pivot;
    std::optional<Point> local_pivot;
    RuntimeTransform local_transform;
    float projection_depth_meters = 0.1f;
    std::optional<std::vector<RuntimeProjectionDepthCorner>> projection_depth_corners;
    std::optional<RuntimeMesh> mesh;
    std::optional<RuntimeRegionMesh> closed_region_mesh;
    std::optional<RuntimeStrokeMesh> contour_stroke_mesh;
    std::optional<std::string> source_asset_key;
    std::optional<std::string> source_asset_id;
    // Never read from a package: loading fills it with the components of the referenced asset.
    std::vector<RuntimeComponent> source_components;

    // An asset reference that loading resolves: it names another asset and draws nothing of its own.
    bool is_unresolved_reference() const {
        return !mesh && !contour_stroke_mesh && source_asset_key.has_value();
    }
    friend bool operator==(const RuntimeComponent&, const RuntimeComponent&) = default;
};

struct RuntimeFrameTransform {
    Point position{0.0f, 0.0f};
    float rotation_radians = 0.0f;
    friend bool operator==(const RuntimeFrameTransform&, const RuntimeFrameTransform&) = default;
};

struct RuntimeAttachmentFrame {
    std::string frame_id;
    std::string role;
    RuntimeFrameTransform asset_transform;
    friend bool operator==(const RuntimeAttachmentFrame&, const RuntimeAttachmentFrame&) = default;
};

// A gameplay area: "hurt", "attack", "collision" or "destructible".
struct RuntimeRegion {
    std::string region_id;
    std::string name;
    std::string role;
    std::string geometry_source;  // "component" or "authored"
    std::string source_component_id;
    std::vector<Point> vertices;
    std::vector<std::uint32_t> indices;
    friend bool operator==(const RuntimeRegion&, const RuntimeRegion&) = default;
};

// A package exactly as read, before the identity and category checks.
struct RawRuntimeManifest {
    std::uint32_t schema_version = 0;
    std::string asset_id;
    std::string asset_key;
    std::string asset_type;
    std::string asset_category;
    Point asset_pivot{0.0f, 0.0f};
    RuntimePresentation presentation;
    std::vector<RuntimeComponent> components;
    std::vector<RuntimeAttachmentFrame> attachment_frames;
    std::vector<RuntimeRegion> regions;
    friend bool operator==(const RawRuntimeManifest&, const RawRuntimeManifest&) = default;
};

struct RuntimeManifest {
    std::uint32_t schema_version = 0;
    std::string asset_id;
    std::string asset_key;
    std::string asset_type;
    Point asset_pivot{0.0f, 0.0f};
    RuntimePresentation presentation;
    std::vector<RuntimeComponent> components;
    std::vector<RuntimeAttachmentFrame> attachment_frames;
    std::vector<RuntimeRegion> regions;

    // Refuses an empty asset identity, then any category but "single"; the text is the one-line reason.
    static engine::Result<RuntimeManifest, std::string> try_from(RawRuntimeManifest raw);

    friend bool operator==(const RuntimeManifest&, const RuntimeManifest&) = default;
};

// The structural checks of one manifest, in a fixed order; the first failure is returned.
engine::Result<void, ContentError> validate_asset_contents(const RuntimeManifest& manifest);

// The one frame carrying `role`; fails when there is none or more than one.
engine::Result<const RuntimeAttachmentFrame*, ContentError> attachment_frame(const RuntimeManifest& manifest,
                                                                             std::string_view role);

}  // namespace zandrel_content::manifest

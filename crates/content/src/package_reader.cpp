// Reading package and catalog texts. Each record has one field list, used twice: by a direct reader
// over simdjson's tree, which serves the common case fast, and by the shared record reader, which
// decides whenever the direct reader does not accept a text and so gives every error its wording.
#include <simdjson.h>
#include <glm/vec2.hpp>

#include <tuple>

#include "engine/core/numeric.hpp"
#include "engine/reader/record.hpp"
#include "zandrel_content/detail/package_readers.hpp"
#include "zandrel_content/package.hpp"

namespace glm {

// A point is [x, y]: exactly two numbers. Internal linkage, so that another library reading points
// its own way cannot clash with this one; found by argument-dependent lookup from the record reader.
static engine::reader::Status read_value(engine::reader::Node node, vec2& out,
                                         const engine::reader::Rules& rules) {
    using namespace engine::reader;
    // The kind is tested before the length, so {"x": 1, "y": 2} is reported as a wrong type, while
    // [1, 2, 3] is reported as a wrong length.
    if (node.kind() != Kind::Array) return engine::Err(invalid_type(node, "a point [x, y]"));
    if (node.size() != 2) return engine::Err(invalid_length(node, "a point [x, y]"));
    auto item = node.children().begin();
    // The loop steps the iterator without testing for the end; the length check above is what
    // makes exactly two steps valid. A coordinate that fails to read returns its own status, and
    // by then out.x may already have been overwritten.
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
using engine::reader::Presence;
using engine::reader::required;
using engine::reader::Rules;
using engine::reader::Status;

// Only the shared reader uses this list; the direct reader goes through
// authored_facing_from_string instead. A changed spelling has to go into both. If that function
// lacks one, the text merely falls back to the shared reader, but a spelling known only there
// would be accepted without this list ever being asked.
constexpr std::array<std::string_view, 5> kFacingSpellings = {"left", "right", "neutral", "top", "down"};

}  // namespace

// Declared but never defined, so a type without a specialization has no `list` and fails the
// HasFields concept. To make a new record readable by both readers, add a specialization with
// `name` and `list` here.
template <class Record>
struct RecordFields;

// With `defaulted`, a missing key is no fault and leaves the member as its initializer made it. An
// explicit null is different: the direct reader does not accept it for a defaulted field and hands
// the text to the shared reader.
template <>
struct RecordFields<RuntimePresentation> {
    static constexpr std::string_view name = "RuntimePresentation";
    static constexpr auto list =
        std::make_tuple(defaulted("authored_facing", &RuntimePresentation::authored_facing));
};

template <>
struct RecordFields<RuntimeTransform> {
    static constexpr std::string_view name = "RuntimeTransform";
    static constexpr auto list =
        std::make_tuple(required("position", &RuntimeTransform::position),
                        required("rotation_radians", &RuntimeTransform::rotation_radians),
                        required("scale", &RuntimeTransform::scale));
};

template <>
struct RecordFields<RuntimeProjectionDepthCorner> {
    static constexpr std::string_view name = "RuntimeProjectionDepthCorner";
    static constexpr auto list =
        std::make_tuple(required("point_id", &RuntimeProjectionDepthCorner::point_id),
                        required("position", &RuntimeProjectionDepthCorner::position));
};

template <>
struct RecordFields<RuntimeMesh> {
    static constexpr std::string_view name = "RuntimeMesh";
    static constexpr auto list = std::make_tuple(required("vertices", &RuntimeMesh::vertices),
                                                 required("indices", &RuntimeMesh::indices));
};

// Unlike RuntimeMesh, this record must also carry a role; leaving out any of the three keys makes
// the direct reader give up on the whole text, not just on this mesh.
template <>
struct RecordFields<RuntimeRegionMesh> {
    static constexpr std::string_view name = "RuntimeRegionMesh";
    static constexpr auto list = std::make_tuple(required("role", &RuntimeRegionMesh::role),
                                                 required("vertices", &RuntimeRegionMesh::vertices),
                                                 required("indices", &RuntimeRegionMesh::indices));
};

template <>
struct RecordFields<RuntimeStrokeRun> {
    static constexpr std::string_view name = "RuntimeStrokeRun";
    static constexpr auto list = std::make_tuple(required("closed", &RuntimeStrokeRun::closed));
};

// Only `runs` may be missing. Even a component without an outline has to write has_outline, the
// width and both arrays if it writes this record at all.
template <>
struct RecordFields<RuntimeStrokeMesh> {
    static constexpr std::string_view name = "RuntimeStrokeMesh";
    static constexpr auto list = std::make_tuple(
        required("has_outline", &RuntimeStrokeMesh::has_outline),
        required("stroke_width_meters", &RuntimeStrokeMesh::stroke_width_meters),
        required("vertices", &RuntimeStrokeMesh::vertices), required("indices", &RuntimeStrokeMesh::indices),
        defaulted("runs", &RuntimeStrokeMesh::runs));
};

// For the optional fields, a missing key and an explicit null both leave the member empty. The
// fields source_asset_key and source_asset_id are read independently here; the check that a
// reference matches the asset it names happens when content is loaded.
template <>
struct RecordFields<RuntimeComponent> {
    static constexpr std::string_view name = "RuntimeComponent";
    static constexpr auto list = std::make_tuple(
        required("component_id", &RuntimeComponent::component_id), required("name", &RuntimeComponent::name),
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
};

template <>
struct RecordFields<RuntimeFrameTransform> {
    static constexpr std::string_view name = "RuntimeFrameTransform";
    static constexpr auto list =
        std::make_tuple(required("position", &RuntimeFrameTransform::position),
                        required("rotation_radians", &RuntimeFrameTransform::rotation_radians));
};

template <>
struct RecordFields<RuntimeAttachmentFrame> {
    static constexpr std::string_view name = "RuntimeAttachmentFrame";
    static constexpr auto list =
        std::make_tuple(required("frame_id", &RuntimeAttachmentFrame::frame_id),
                        required("role", &RuntimeAttachmentFrame::role),
                        required("asset_transform", &RuntimeAttachmentFrame::asset_transform));
};

template <>
struct RecordFields<RuntimeRegion> {
    static constexpr std::string_view name = "RuntimeRegion";
    static constexpr auto list = std::make_tuple(
        required("region_id", &RuntimeRegion::region_id), required("name", &RuntimeRegion::name),
        required("role", &RuntimeRegion::role), required("geometry_source", &RuntimeRegion::geometry_source),
        required("source_component_id", &RuntimeRegion::source_component_id),
        defaulted("vertices", &RuntimeRegion::vertices), defaulted("indices", &RuntimeRegion::indices));
};

// The record is read into the raw type, but the name given to the shared reader is
// "RuntimeManifest". The raw value becomes a RuntimeManifest only through try_from in
// read_manifest.
template <>
struct RecordFields<RawRuntimeManifest> {
    static constexpr std::string_view name = "RuntimeManifest";
    static constexpr auto list =
        std::make_tuple(required("schema_version", &RawRuntimeManifest::schema_version),
                        required("asset_id", &RawRuntimeManifest::asset_id),
                        required("asset_key", &RawRuntimeManifest::asset_key),
                        required("asset_type", &RawRuntimeManifest::asset_type),
                        required("asset_category", &RawRuntimeManifest::asset_category),
                        required("asset_pivot", &RawRuntimeManifest::asset_pivot),
                        defaulted("presentation", &RawRuntimeManifest::presentation),
                        required("components", &RawRuntimeManifest::components),
                        defaulted("attachment_frames", &RawRuntimeManifest::attachment_frames),
                        defaulted("regions", &RawRuntimeManifest::regions));
};

template <>
struct RecordFields<RuntimeCatalogAsset> {
    static constexpr std::string_view name = "RuntimeCatalogAsset";
    static constexpr auto list =
        std::make_tuple(required("asset_key", &RuntimeCatalogAsset::asset_key),
                        required("asset_type", &RuntimeCatalogAsset::asset_type),
                        required("asset_category", &RuntimeCatalogAsset::asset_category));
};

template <>
struct RecordFields<RuntimeCatalog> {
    static constexpr std::string_view name = "RuntimeCatalog";
    static constexpr auto list = std::make_tuple(required("schema_version", &RuntimeCatalog::schema_version),
                                                 required("assets", &RuntimeCatalog::assets));
};

// True exactly for types with a RecordFields specialization. It keeps the generic record overloads
// below from competing with those for numbers, strings, vectors and enums.
template <class T>
concept HasFields = requires {
    RecordFields<T>::list;
};

// The shared reader: found by argument-dependent lookup from its container and record templates.
Status read_value(Node node, AuthoredFacing& out, const Rules&) {
    return engine::reader::read_enum(node, out, "AuthoredFacing", kFacingSpellings);
}

// std::apply unpacks the field tuple into separate arguments for read_record, so the shared reader
// works from the same names and presences as direct::read and the two cannot drift apart on them.
template <HasFields T>
Status read_value(Node node, T& out, const Rules& rules) {
    return std::apply(
        [&](const auto&... fields) {
            return engine::reader::read_record(node, out, rules, RecordFields<T>::name, fields...);
        },
        RecordFields<T>::list);
}

// The direct reader. It accepts records written as objects with every value in its plain form and
// answers false for anything else; it never produces an error text of its own.
namespace direct {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Whole numbers are accepted for float members, so both 3 and 3.0 read as 3.0f. The value_unsafe
// calls here and in the overloads below skip simdjson's error check, which is valid only because
// the element's type has just been tested.
bool read(element e, float& out) {
    switch (e.type()) {
        case element_type::INT64:
            out = static_cast<float>(e.get_int64().value_unsafe());
            return true;
        case element_type::UINT64:
            out = static_cast<float>(e.get_uint64().value_unsafe());
            return true;
        case element_type::DOUBLE:
            out = engine::narrow_to_float(e.get_double().value_unsafe());
            return true;
        default:
            return false;
    }
}

template <class I>
bool read_integer(element e, I& out) {
    if (e.type() != element_type::INT64) return false;
    const std::int64_t value = e.get_int64().value_unsafe();
    if (value < std::numeric_limits<I>::min() || value > std::numeric_limits<I>::max()) return false;
    out = static_cast<I>(value);
    return true;
}
bool read(element e, std::uint32_t& out) { return read_integer(e, out); }
bool read(element e, std::int32_t& out) { return read_integer(e, out); }

bool read(element e, bool& out) {
    if (e.type() != element_type::BOOL) return false;
    out = e.get_bool().value_unsafe();
    return true;
}

bool read(element e, std::string& out) {
    if (e.type() != element_type::STRING) return false;
    // The characters must be copied: the view points into the parser's document, which the next
    // parse with the same parser overwrites.
    out.assign(e.get_string().value_unsafe());
    return true;
}

// The iterator is compared with the end before each read, so [] and [1] fail without reading past
// the array. The last comparison refuses extra items: for [1, 2, 3] the third step is not yet at
// the end, and the answer is false.
bool read(element e, Point& out) {
    if (e.type() != element_type::ARRAY) return false;
    const simdjson::dom::array items = e.get_array().value_unsafe();
    auto it = items.begin();
    if (it == items.end() || !read(*it, out.x)) return false;
    if (++it == items.end() || !read(*it, out.y)) return false;
    return ++it == items.end();
}

// Only the string form is accepted. An unknown spelling is not an error here; the false answer
// sends the whole text to the shared reader, which words the fault.
bool read(element e, AuthoredFacing& out) {
    if (e.type() != element_type::STRING) return false;
    const auto facing = authored_facing_from_string(e.get_string().value_unsafe());
    if (!facing) return false;
    out = *facing;
    return true;
}

// Declared ahead of its definition because the vector and field templates below call it.
// Argument-dependent lookup would search the namespaces of simdjson and of the record, not
// `direct`, so an overload must be declared before the templates that use it.
template <HasFields T>
bool read(element e, T& out);

template <class T>
bool read(element e, std::vector<T>& out) {
    if (e.type() != element_type::ARRAY) return false;
    const simdjson::dom::array items = e.get_array().value_unsafe();
    out.clear();
    // The reservation only saves reallocations. simdjson caps the size it reports for very large
    // arrays, so the loop, not this number, decides how many items are read.
    out.reserve(items.size());
    for (const element item : items) {
        // Each item is read straight into a newly made element, which gives nested records the
        // fresh state the record reader counts on. One bad item fails the whole array, leaving a
        // partly filled vector for the caller to discard.
        if (!read(item, out.emplace_back())) return false;
    }
    return true;
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Chooses by the member's type, not by the field's presence: a std::optional member accepts null
// and otherwise gets an engaged value to read into, while any other member must match its plain
// form. If the read fails after emplace, the optional stays engaged, so the record must not be
// used.
template <class Record, class Member>
bool read_field(element value, Record& out, const engine::reader::Field<Record, Member>& field) {
    if constexpr (is_optional<Member>::value) {
        if (value.type() == element_type::NULL_VALUE) return true;  // stays none
        return read(value, (out.*field.member).emplace());
    } else {
        return read(value, out.*field.member);
    }
}

// `out` is freshly made, so absent defaulted and optional fields already hold their defaults.
template <HasFields T>
bool read(element e, T& out) {
    if (e.type() != element_type::OBJECT) return false;
    constexpr auto& fields = RecordFields<T>::list;
    // Names and presences are unpacked from the tuple at compile time in the same order, so one
    // index serves both arrays, `seen` and the position in `fields`.
    static constexpr auto names = std::apply(
        [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; }, fields);
    static constexpr auto presences = std::apply(
        [](const auto&... f) { return std::array<Presence, sizeof...(f)>{f.presence...}; }, fields);
    std::array<bool, names.size()> seen{};
    const simdjson::dom::object object = e.get_object().value_unsafe();
    for (const auto member : object) {
        // Ends at names.size() when no field has this key. The linear search and the fold below
        // must count fields in the same order.
        std::size_t index = 0;
        while (index < names.size() && names[index] != member.key) ++index;
        if (index == names.size()) continue;  // not ours: skipped
        // A repeated key is not settled here: the second occurrence ends the direct read, and the
        // shared reader decides what the text means.
        if (seen[index]) return false;
        seen[index] = true;
        bool ok = false;
        std::size_t at = 0;
        // A tuple cannot be indexed at run time, so the fold counts through the fields until `at`
        // equals `index`. For index 2 it compares 0, 1 and 2, then reads the third field. The
        // comma expression yields true even when the read fails, which stops the fold at the
        // matching field; the outcome travels in `ok` instead.
        std::apply(
            [&](const auto&... f) {
                (void)((at++ == index ? (ok = read_field(member.value, out, f), true) : false) || ...);
            },
            fields);
        if (!ok) return false;
    }
    // Missing fields count only if required. For a RuntimeMesh written as {"vertices": []}, `seen`
    // ends as {true, false}; `indices` is required, so the answer is false.
    for (std::size_t index = 0; index < names.size(); ++index)
        if (!seen[index] && presences[index] == Presence::Required) return false;
    return true;
}

}  // namespace direct

// Tries the direct reader first and falls back to the shared one, which starts again from the text
// rather than from simdjson's tree. Everything is copied into T before returning, so the parser
// may be used for the next text while earlier results are still held. One parser must not serve
// two calls at once.
template <class T>
static engine::Result<T, std::string> read_document(std::string_view json, simdjson::dom::parser& parser) {
    simdjson::dom::element root;
    // An empty view may carry no buffer at all, which simdjson must not be handed.
    if (!json.empty() && parser.parse(json.data(), json.size()).get(root) == simdjson::SUCCESS) {
        // The value lives only inside this block, so a half-filled record from a failed direct
        // read is dropped and cannot mix with the shared reader's result.
        T value{};
        if (direct::read(root, value)) return value;
    }
    auto read = engine::reader::read_json<T>(json);
    if (!read) return engine::Err(read.error().to_string());
    return std::move(read).value();
}

// Works in two stages that can each fail with a text: reading gives the raw record, and try_from
// turns it into a RuntimeManifest or refuses it. Callers see both kinds of failure in the same
// form.
engine::Result<RuntimeManifest, std::string> read_manifest(std::string_view json,
                                                           simdjson::dom::parser& parser) {
    auto raw = read_document<RawRuntimeManifest>(json, parser);
    if (!raw) return engine::Err(std::move(raw).error());
    return RuntimeManifest::try_from(std::move(raw).value());
}

// Makes a parser for this one call, so its buffers are allocated anew each time; when reading many
// texts, pass a parser in.
engine::Result<RuntimeManifest, std::string> read_manifest(std::string_view json) {
    simdjson::dom::parser parser;
    return read_manifest(json, parser);
}

engine::Result<RuntimeCatalog, std::string> read_catalog(std::string_view json,
                                                         simdjson::dom::parser& parser) {
    return read_document<RuntimeCatalog>(json, parser);
}

engine::Result<RuntimeCatalog, std::string> read_catalog(std::string_view json) {
    simdjson::dom::parser parser;
    return read_catalog(json, parser);
}

// Runs the shared reader alone and stops before try_from. Together with read_raw_manifest_direct
// it lets the two readers' raw results for one text be compared.
engine::Result<RawRuntimeManifest, std::string> read_raw_manifest_shared(std::string_view json) {
    auto read = engine::reader::read_json<RawRuntimeManifest>(json);
    if (!read) return engine::Err(read.error().to_string());
    return std::move(read).value();
}

// Runs the direct reader without the fallback. An empty result says only that this reader did not
// accept the text, not that the text is invalid: a repeated key, for example, gives std::nullopt
// here but is left to the shared reader in read_document.
std::optional<RawRuntimeManifest> read_raw_manifest_direct(std::string_view json) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (json.empty() || parser.parse(json.data(), json.size()).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    RawRuntimeManifest value{};
    if (!direct::read(root, value)) return std::nullopt;
    return value;
}

}  // namespace zandrel_content::manifest

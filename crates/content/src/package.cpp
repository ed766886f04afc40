// Reading package and catalog texts. Each record has one field list, used twice: by a direct reader
// over simdjson's tree, which serves the common case fast, and by the shared record reader, which
// decides whenever the direct reader does not accept a text and so gives every error its wording.
#include <simdjson.h>
#include <glm/vec2.hpp>

#include <cmath>
#include <cstring>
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
using engine::reader::Presence;
using engine::reader::required;
using engine::reader::Rules;
using engine::reader::Status;

constexpr std::array<std::string_view, 5> kFacingSpellings = {"left", "right", "neutral", "top", "down"};

}  // namespace

template <class Record>
struct RecordFields;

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

template <>
struct RecordFields<RuntimeStrokeMesh> {
    static constexpr std::string_view name = "RuntimeStrokeMesh";
    static constexpr auto list = std::make_tuple(
        required("has_outline", &RuntimeStrokeMesh::has_outline),
        required("stroke_width_meters", &RuntimeStrokeMesh::stroke_width_meters),
        required("vertices", &RuntimeStrokeMesh::vertices), required("indices", &RuntimeStrokeMesh::indices),
        defaulted("runs", &RuntimeStrokeMesh::runs));
};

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

template <class T>
concept HasFields = requires {
    RecordFields<T>::list;
};

// The shared reader: found by argument-dependent lookup from its container and record templates.
Status read_value(Node node, AuthoredFacing& out, const Rules&) {
    return engine::reader::read_enum(node, out, "AuthoredFacing", kFacingSpellings);
}

template <HasFields T>
Status read_value(Node node, T& out, const Rules& rules) {
    return std::apply(
        [&](const auto&... fields) {
            return engine::reader::read_record(node, out, rules, RecordFields<T>::name, fields...);
        },
        RecordFields<T>::list);
}

// The direct reader. It accepts records written as objects with every value in its plain form and
// answers false for anything else; it never produces an error text of its own. It walks simdjson's
// tape (one word per value, its kind in the top byte, a second word after each number, strings
// length-prefixed in their own buffer) straight into the records: no element objects, no iterators.
namespace direct {

using simdjson::internal::tape_type;

constexpr std::uint64_t word_of(tape_type kind) { return static_cast<std::uint64_t>(kind) << 56; }

// A position on the tape of the parser's last document; each read consumes one whole value.
struct Cursor {
    const std::uint64_t* words;
    const std::uint8_t* strings;
    std::size_t at;

    explicit Cursor(const simdjson::dom::document& doc)
        : words(doc.tape.get()), strings(doc.string_buf.get()), at(1) {}  // word 0 is the root marker

    tape_type kind() const { return static_cast<tape_type>(words[at] >> 56); }
    bool is(tape_type k) const { return (words[at] >> 56) == static_cast<std::uint64_t>(k); }
    // The items of the array or object that starts here; large counts saturate, fine for a reserve.
    std::size_t count() const { return (words[at] >> 32) & simdjson::internal::JSON_COUNT_MASK; }
    template <class T>
    T number() const {
        T value;
        std::memcpy(&value, &words[at + 1], sizeof value);
        return value;
    }
    std::string_view string() const {
        const std::uint8_t* start = strings + (words[at] & simdjson::internal::JSON_VALUE_MASK);
        std::uint32_t length;
        std::memcpy(&length, start, sizeof length);
        return {reinterpret_cast<const char*>(start + sizeof length), length};
    }
    // The closing bracket of the array or object that starts here.
    std::size_t closing() const { return static_cast<std::uint32_t>(words[at]) - 1; }
    void skip() {
        switch (kind()) {
            case tape_type::START_ARRAY:
            case tape_type::START_OBJECT:
                at = closing() + 1;
                return;
            case tape_type::INT64:
            case tape_type::UINT64:
            case tape_type::DOUBLE:
                at += 2;
                return;
            default:
                ++at;
        }
    }
};

// engine::narrow_to_float, with the common case (a finite value within float's range) decided by one
// compare: the same result for every input, in a few instructions instead of a chain of tests.
inline float to_float(double value) {
    return std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max())
               ? static_cast<float>(value)
               : engine::narrow_to_float(value);
}

bool read(Cursor& c, float& out) {
    const std::uint64_t word = c.words[c.at];
    if (word == word_of(tape_type::DOUBLE))
        out = to_float(c.number<double>());
    else if (word == word_of(tape_type::INT64))
        out = static_cast<float>(c.number<std::int64_t>());
    else if (word == word_of(tape_type::UINT64))
        out = static_cast<float>(c.number<std::uint64_t>());
    else
        return false;
    c.at += 2;
    return true;
}

template <class I>
bool read_integer(Cursor& c, I& out) {
    if (c.words[c.at] != word_of(tape_type::INT64)) return false;
    const auto value = c.number<std::int64_t>();
    if (value < std::numeric_limits<I>::min() || value > std::numeric_limits<I>::max()) return false;
    out = static_cast<I>(value);
    c.at += 2;
    return true;
}
bool read(Cursor& c, std::uint32_t& out) { return read_integer(c, out); }
bool read(Cursor& c, std::int32_t& out) { return read_integer(c, out); }

bool read(Cursor& c, bool& out) {
    if (c.is(tape_type::TRUE_VALUE))
        out = true;
    else if (c.is(tape_type::FALSE_VALUE))
        out = false;
    else
        return false;
    ++c.at;
    return true;
}

bool read(Cursor& c, std::string& out) {
    if (!c.is(tape_type::STRING)) return false;
    out.assign(c.string());
    ++c.at;
    return true;
}

// The common form of a point, two plain decimals, is six words: [ d x d y ]. Tested in order, each
// word read lies inside the brackets the words before it opened.
inline bool read_plain_point(const std::uint64_t* w, Point& out) {
    if ((w[0] >> 56) != static_cast<std::uint64_t>(tape_type::START_ARRAY) ||
        w[1] != word_of(tape_type::DOUBLE) || w[3] != word_of(tape_type::DOUBLE) ||
        (w[5] >> 56) != static_cast<std::uint64_t>(tape_type::END_ARRAY))
        return false;
    double x;
    double y;
    std::memcpy(&x, w + 2, sizeof x);
    std::memcpy(&y, w + 4, sizeof y);
    out = {to_float(x), to_float(y)};
    return true;
}
constexpr std::size_t kPlainPointWords = 6;

bool read(Cursor& c, Point& out) {
    if (read_plain_point(c.words + c.at, out)) {
        c.at += kPlainPointWords;
        return true;
    }
    if (!c.is(tape_type::START_ARRAY)) return false;
    ++c.at;
    if (!read(c, out.x) || !read(c, out.y) || !c.is(tape_type::END_ARRAY)) return false;
    ++c.at;
    return true;
}

bool read(Cursor& c, AuthoredFacing& out) {
    if (!c.is(tape_type::STRING)) return false;
    const auto facing = authored_facing_from_string(c.string());
    if (!facing) return false;
    out = *facing;
    ++c.at;
    return true;
}

template <HasFields T>
bool read(Cursor& c, T& out);

// The items of the array that starts here, each read on its own.
template <class T>
bool read_each(Cursor& c, std::vector<T>& out) {
    out.clear();
    out.reserve(c.count());
    ++c.at;
    while (!c.is(tape_type::END_ARRAY))
        if (!read(c, out.emplace_back())) return false;
    ++c.at;
    return true;
}

template <class T>
bool read(Cursor& c, std::vector<T>& out) {
    return c.is(tape_type::START_ARRAY) && read_each(c, out);
}

// Vertex lists are long runs of plain points: one tight loop over the whole run when every point is
// plain, the general loop otherwise.
bool read(Cursor& c, std::vector<Point>& out) {
    if (!c.is(tape_type::START_ARRAY)) return false;
    const std::size_t end = c.closing();
    const std::size_t first = c.at + 1;
    if ((end - first) % kPlainPointWords == 0) {
        out.resize((end - first) / kPlainPointWords);
        Point* item = out.data();
        std::size_t at = first;
        while (at < end && read_plain_point(c.words + at, *item)) {
            at += kPlainPointWords;
            ++item;
        }
        if (at == end) {
            c.at = end + 1;
            return true;
        }
    }
    return read_each(c, out);
}

// Index lists are long runs of small integers, two words each: one tight loop over the whole run.
bool read(Cursor& c, std::vector<std::uint32_t>& out) {
    if (!c.is(tape_type::START_ARRAY)) return false;
    const std::size_t end = c.closing();
    const std::size_t first = c.at + 1;
    if ((end - first) % 2 != 0) return false;  // some item is not a number
    out.resize((end - first) / 2);
    std::uint32_t* item = out.data();
    for (std::size_t at = first; at < end; at += 2, ++item) {
        std::int64_t value;
        std::memcpy(&value, &c.words[at + 1], sizeof value);
        if (c.words[at] != word_of(tape_type::INT64) || value < 0 || value > 0xFFFFFFFF) return false;
        *item = static_cast<std::uint32_t>(value);
    }
    c.at = end + 1;
    return true;
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class Record, class Member>
bool read_field(Cursor& c, Record& out, const engine::reader::Field<Record, Member>& field) {
    if constexpr (is_optional<Member>::value) {
        if (c.is(tape_type::NULL_VALUE)) {  // stays none
            ++c.at;
            return true;
        }
        return read(c, (out.*field.member).emplace());
    } else {
        return read(c, out.*field.member);
    }
}

// Key compare for the short keys of a package, eight bytes a step and the tail byte by byte: inline,
// where a library memcmp per key would cost more than the compare itself.
inline bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y) return false;
    }
    for (; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// `out` is freshly made, so absent defaulted and optional fields already hold their defaults.
template <HasFields T>
bool read(Cursor& c, T& out) {
    if (!c.is(tape_type::START_OBJECT)) return false;
    constexpr auto& fields = RecordFields<T>::list;
    static constexpr auto names = std::apply(
        [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; }, fields);
    static constexpr auto presences = std::apply(
        [](const auto&... f) { return std::array<Presence, sizeof...(f)>{f.presence...}; }, fields);
    constexpr std::size_t n = names.size();
    std::array<bool, n> seen{};
    // Keys mostly come in the order of the field list, so each search starts after the last match.
    std::size_t next = 0;
    ++c.at;
    while (!c.is(tape_type::END_OBJECT)) {
        const std::string_view key = c.string();  // keys are always strings on the tape
        ++c.at;
        std::size_t index = next;
        std::size_t tried = 0;
        for (; tried < n && !same_key(names[index], key); ++tried) index = index + 1 == n ? 0 : index + 1;
        if (tried == n) {  // not ours: skipped
            c.skip();
            continue;
        }
        if (seen[index]) return false;
        seen[index] = true;
        next = index + 1 == n ? 0 : index + 1;
        bool ok = false;
        std::size_t at = 0;
        std::apply(
            [&](const auto&... f) {
                (void)((at++ == index ? (ok = read_field(c, out, f), true) : false) || ...);
            },
            fields);
        if (!ok) return false;
    }
    ++c.at;
    for (std::size_t index = 0; index < n; ++index)
        if (!seen[index] && presences[index] == Presence::Required) return false;
    return true;
}

// Reads the document the parser holds from its last successful parse.
template <class T>
bool read_parsed(const simdjson::dom::parser& parser, T& out) {
    Cursor c(parser.doc);
    return read(c, out);
}

}  // namespace direct

// Parses into the parser's buffers: from a padded copy in `scratch` when it is large enough, else from
// simdjson's own copy.
static bool parse(std::string_view json, simdjson::dom::parser& parser, std::span<char> scratch) {
    // An empty view may carry no buffer at all, which simdjson must not be handed.
    if (json.empty()) return false;
    simdjson::dom::element root;
    if (scratch.size() >= json.size() + simdjson::SIMDJSON_PADDING) {
        std::memcpy(scratch.data(), json.data(), json.size());
        std::memset(scratch.data() + json.size(), 0, simdjson::SIMDJSON_PADDING);
        return parser.parse(scratch.data(), json.size(), false).get(root) == simdjson::SUCCESS;
    }
    return parser.parse(json.data(), json.size()).get(root) == simdjson::SUCCESS;
}

template <class T>
static engine::Result<T, std::string> read_document(std::string_view json, simdjson::dom::parser& parser,
                                                    std::span<char> scratch) {
    if (parse(json, parser, scratch)) {
        T value{};
        if (direct::read_parsed(parser, value)) return value;
    }
    auto read = engine::reader::read_json<T>(json);
    if (!read) return engine::Err(read.error().to_string());
    return std::move(read).value();
}

engine::Result<RuntimeManifest, std::string> read_manifest(std::string_view json,
                                                           simdjson::dom::parser& parser,
                                                           std::span<char> scratch) {
    auto raw = read_document<RawRuntimeManifest>(json, parser, scratch);
    if (!raw) return engine::Err(std::move(raw).error());
    return RuntimeManifest::try_from(std::move(raw).value());
}

engine::Result<RuntimeManifest, std::string> read_manifest(std::string_view json) {
    simdjson::dom::parser parser;
    return read_manifest(json, parser);
}

engine::Result<RuntimeCatalog, std::string> read_catalog(std::string_view json, simdjson::dom::parser& parser,
                                                         std::span<char> scratch) {
    return read_document<RuntimeCatalog>(json, parser, scratch);
}

engine::Result<RuntimeCatalog, std::string> read_catalog(std::string_view json) {
    simdjson::dom::parser parser;
    return read_catalog(json, parser);
}

engine::Result<RawRuntimeManifest, std::string> read_raw_manifest_shared(std::string_view json) {
    auto read = engine::reader::read_json<RawRuntimeManifest>(json);
    if (!read) return engine::Err(read.error().to_string());
    return std::move(read).value();
}

std::optional<RawRuntimeManifest> read_raw_manifest_direct(std::string_view json) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (json.empty() || parser.parse(json.data(), json.size()).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    RawRuntimeManifest value{};
    if (!direct::read_parsed(parser, value)) return std::nullopt;
    return value;
}

}  // namespace zandrel_content::manifest

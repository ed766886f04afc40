// Scalar readers, enum spellings, array-form length rules and the shared error texts.
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/debug_text.hpp"
#include "engine/core/numeric.hpp"
#include "engine/reader/record.hpp"

namespace engine::reader {
namespace {

std::string describe_float(double value) {
    if (std::isnan(value)) return "floating point `NaN`";
    if (std::isinf(value)) return value > 0 ? "floating point `inf`" : "floating point `-inf`";
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return "floating point `" + text + "`";
}

ReadError at(Node node, std::string message) { return ReadError{std::move(message), "", node.position()}; }

// Integers of every stored kind, as a wide signed value; Unsigned stays above the i64 range.
struct WideInteger {
    bool is_integer = false;
    bool above_i64 = false;
    std::int64_t value = 0;
};

WideInteger integer_of(Node node) {
    if (node.kind() == Kind::Integer) return {true, false, node.as_integer()};
    if (node.kind() == Kind::Unsigned) return {true, true, 0};
    return {};
}

template <class I>
Status read_integer(Node node, I& out, std::string_view name) {
    const WideInteger wide = integer_of(node);
    if (!wide.is_integer) return Err(invalid_type(node, name));
    if constexpr (std::is_same_v<I, std::uint64_t>) {
        if (wide.above_i64) return out = node.as_unsigned(), Status{};
    }
    if (wide.above_i64 || !std::in_range<I>(wide.value)) return Err(invalid_value(node, name));
    out = static_cast<I>(wide.value);
    return {};
}

}  // namespace

std::string describe(Node node) {
    switch (node.kind()) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return node.as_bool() ? "boolean `true`" : "boolean `false`";
        case Kind::Integer:
            return fmt::format("integer `{}`", node.as_integer());
        case Kind::Unsigned:
            return fmt::format("integer `{}`", node.as_unsigned());
        case Kind::Float:
            return describe_float(node.as_float());
        case Kind::String:
            return "string " + debug_quoted(node.as_string());
        case Kind::Array:
            return "sequence";
        case Kind::Object:
            return "map";
        case Kind::DateTime:
            return "date-time `" + debug_escaped(node.as_string()) + "`";
    }
    return "value";
}

ReadError invalid_type(Node found, std::string_view expected) {
    return at(found, fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

ReadError invalid_value(Node found, std::string_view expected) {
    return at(found, fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

ReadError invalid_length(Node found, std::string_view expected) {
    return at(found, fmt::format("invalid length {}, expected {}", found.size(), expected));
}

ReadError missing_field(Node record, std::string_view name) {
    return at(record, fmt::format("missing field `{}`", debug_escaped(name)));
}

ReadError duplicate_field(Node member) {
    return at(member, fmt::format("duplicate field `{}`", debug_escaped(member.key())));
}

ReadError duplicate_key(Node member) {
    return at(member, fmt::format("duplicate key `{}`", debug_escaped(member.key())));
}

Status read_value(Node node, std::uint32_t& out, const Rules&) { return read_integer(node, out, "u32"); }
Status read_value(Node node, std::int32_t& out, const Rules&) { return read_integer(node, out, "i32"); }
Status read_value(Node node, std::uint64_t& out, const Rules&) { return read_integer(node, out, "u64"); }

Status read_value(Node node, double& out, const Rules&) {
    switch (node.kind()) {
        case Kind::Integer:
            out = static_cast<double>(node.as_integer());
            return {};
        case Kind::Unsigned:
            out = static_cast<double>(node.as_unsigned());
            return {};
        case Kind::Float:
            out = node.as_float();
            return {};
        default:
            return Err(invalid_type(node, "f64"));
    }
}

Status read_value(Node node, float& out, const Rules&) {
    switch (node.kind()) {
        // Integer to float converts in one rounding step; going through double could round twice.
        case Kind::Integer:
            out = static_cast<float>(node.as_integer());
            return {};
        case Kind::Unsigned:
            out = static_cast<float>(node.as_unsigned());
            return {};
        case Kind::Float:
            out = narrow_to_float(node.as_float());
            return {};
        default:
            return Err(invalid_type(node, "f32"));
    }
}

Status read_value(Node node, bool& out, const Rules&) {
    if (node.kind() != Kind::Bool) return Err(invalid_type(node, "a boolean"));
    out = node.as_bool();
    return {};
}

Status read_value(Node node, std::string& out, const Rules&) {
    if (node.kind() != Kind::String) return Err(invalid_type(node, "a string"));
    out.assign(node.as_string());
    return {};
}

Result<std::size_t, ReadError> read_variant_index(Node node, std::string_view enum_name,
                                                  std::span<const std::string_view> spellings) {
    const auto unknown = [&](Node name_node) {
        std::string expected;
        for (std::size_t i = 0; i < spellings.size(); ++i)
            expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", spellings[i]);
        const std::string_view name =
            name_node.kind() == Kind::String ? name_node.as_string() : name_node.key();
        return at(name_node,
                  fmt::format("unknown variant `{}`, expected one of {}", debug_escaped(name), expected));
    };
    const auto lookup = [&](std::string_view name) {
        std::size_t index = 0;
        while (index < spellings.size() && spellings[index] != name) ++index;
        return index;
    };

    if (node.kind() == Kind::String) {
        const std::size_t index = lookup(node.as_string());
        if (index == spellings.size()) return Err(unknown(node));
        return index;
    }
    if (node.kind() == Kind::Object) {
        // The one-key form names the variant by its key; a unit variant carries null.
        if (node.size() != 1)
            return Err(
                invalid_length(node, fmt::format("enum {} as a map of one variant identifier", enum_name)));
        const Node variant = *node.children().begin();
        const std::size_t index = lookup(variant.key());
        if (index == spellings.size()) return Err(unknown(variant));
        if (variant.kind() != Kind::Null)
            return Err(prefixed_with_key(invalid_type(variant, "unit variant"), variant.key()));
        return index;
    }
    return Err(invalid_type(node, fmt::format("enum {}", enum_name)));
}

namespace detail {

Status check_record_array_length(Node node, std::string_view record_name, std::size_t field_count,
                                 std::span<const Presence> presences, const Rules& rules) {
    const std::size_t given = node.size();
    const auto wrong_length = [&] {
        return Err(invalid_length(node, fmt::format("struct {} with {} elements", record_name, field_count)));
    };
    if (given > field_count && rules.extra_elements == ExtraElements::Refuse) return wrong_length();
    // Left-out trailing values are allowed only when none of them is required.
    for (std::size_t index = given; index < field_count; ++index)
        if (presences[index] == Presence::Required) return wrong_length();
    return {};
}

}  // namespace detail
}  // namespace engine::reader

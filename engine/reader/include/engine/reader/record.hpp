// Record reading by field list: a record names its fields in declared order, each required, defaulted
// or optional, and read_record fills it from an object (keys in any order, unknown keys skipped) or an
// array of its values. The same rules serve the JSON and the TOML documents; only what an over-long
// array means differs between them (Rules).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/reader/document.hpp"
#include "engine/reader/error.hpp"

namespace engine::reader {

using Status = Result<void, ReadError>;

// Values after the last field of a record written as an array: JSON refuses them, TOML ignores them.
enum class ExtraElements : std::uint8_t { Refuse, Ignore };
struct Rules {
    ExtraElements extra_elements = ExtraElements::Refuse;
};
inline constexpr Rules json_rules{ExtraElements::Refuse};
inline constexpr Rules toml_rules{ExtraElements::Ignore};

// ---- error texts shared by every reader ----

// "integer `5`", "string \"x\"", "map", … as the found side of an error.
std::string describe(Node node);
// "invalid type: <found>, expected <expected>"
ReadError invalid_type(Node found, std::string_view expected);
// "invalid value: <found>, expected <expected>"
ReadError invalid_value(Node found, std::string_view expected);
// "invalid length <n>, expected <expected>"
ReadError invalid_length(Node found, std::string_view expected);
ReadError missing_field(Node record, std::string_view name);
ReadError duplicate_field(Node member);
ReadError duplicate_key(Node member);  // a map key given twice

// ---- scalar readers ----

Status read_value(Node node, std::uint32_t& out, const Rules& rules);  // integer 0..4294967295
Status read_value(Node node, std::int32_t& out, const Rules& rules);   // integer in i32 range
Status read_value(Node node, std::uint64_t& out, const Rules& rules);  // integer 0..u64 max
// Any number; integers are converted to the nearest f32, other numbers narrowed (beyond the f32
// range they become ±infinity).
Status read_value(Node node, float& out, const Rules& rules);
Status read_value(Node node, double& out, const Rules& rules);
Status read_value(Node node, bool& out, const Rules& rules);  // only a boolean
Status read_value(Node node, std::string& out, const Rules& rules);

// An enum written as its exact spelling (or as a one-key object {"Spelling": null}); the answer is
// the index of the spelling.
Result<std::size_t, ReadError> read_variant_index(Node node, std::string_view enum_name,
                                                  std::span<const std::string_view> spellings);

template <class E, std::size_t N>
Status read_enum(Node node, E& out, std::string_view enum_name,
                 const std::array<std::string_view, N>& spellings) {
    auto index = read_variant_index(node, enum_name, spellings);
    if (!index) return Err(std::move(index).error());
    out = static_cast<E>(*index);
    return {};
}

// ---- containers ----

template <class T>
Status read_value(Node node, std::vector<T>& out, const Rules& rules);
template <class T>
Status read_value(Node node, std::map<std::string, T, std::less<>>& out, const Rules& rules);

template <class T>
Status read_value(Node node, std::vector<T>& out, const Rules& rules) {
    if (node.kind() != Kind::Array) return Err(invalid_type(node, "a sequence"));
    out.clear();
    out.reserve(node.size());
    std::size_t index = 0;
    for (Node item : node.children()) {
        T value{};
        Status status = read_value(item, value, rules);
        if (!status) return Err(prefixed_with_index(std::move(status).error(), index));
        out.push_back(std::move(value));
        ++index;
    }
    return {};
}

// A map from keys as written to values; a key given twice is refused like a duplicate field.
template <class T>
Status read_value(Node node, std::map<std::string, T, std::less<>>& out, const Rules& rules) {
    if (node.kind() != Kind::Object) return Err(invalid_type(node, "a map"));
    out.clear();
    for (Node member : node.children()) {
        T value{};
        Status status = read_value(member, value, rules);
        if (!status) return Err(prefixed_with_key(std::move(status).error(), member.key()));
        if (!out.emplace(std::string(member.key()), std::move(value)).second)
            return Err(duplicate_key(member));
    }
    return {};
}

// ---- records ----

enum class Presence : std::uint8_t {
    Required,   // must be given; null is a value of the wrong type
    Defaulted,  // absent takes the member's default value; null is refused
    Optional,   // absent or null leave the std::optional empty
};

template <class Record, class Member>
struct Field {
    std::string_view name;
    Member Record::*member;
    Presence presence;
};

template <class Record, class Member>
constexpr Field<Record, Member> required(std::string_view name, Member Record::*member) {
    return {name, member, Presence::Required};
}
template <class Record, class Member>
constexpr Field<Record, Member> defaulted(std::string_view name, Member Record::*member) {
    return {name, member, Presence::Defaulted};
}
template <class Record, class Member>
constexpr Field<Record, std::optional<Member>> optional(std::string_view name,
                                                        std::optional<Member> Record::*member) {
    return {name, member, Presence::Optional};
}

namespace detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class Record, class Member>
Status read_field(Node value, Record& out, const Field<Record, Member>& field, const Rules& rules) {
    if constexpr (is_optional<Member>) {
        if (field.presence == Presence::Optional && value.kind() == Kind::Null) {
            (out.*field.member).reset();
            return {};
        }
        typename Member::value_type inner{};
        Status status = read_value(value, inner, rules);
        if (!status) return status;
        out.*field.member = std::move(inner);
        return {};
    } else {
        return read_value(value, out.*field.member, rules);
    }
}

// An absent field takes the value a default-constructed record holds.
template <class Record, class Member>
void reset_field(Record& out, const Field<Record, Member>& field) {
    out.*field.member = Record{}.*field.member;
}

template <class Record, class Tuple, std::size_t... I>
Status read_field_at(std::size_t index, Node value, Record& out, const Tuple& fields, const Rules& rules,
                     std::index_sequence<I...>) {
    Status status;
    (void)((index == I ? (status = read_field(value, out, std::get<I>(fields), rules), true) : false) || ...);
    return status;
}

template <class Record, class Tuple, std::size_t... I>
void reset_field_at(std::size_t index, Record& out, const Tuple& fields, std::index_sequence<I...>) {
    (void)((index == I ? (reset_field(out, std::get<I>(fields)), true) : false) || ...);
}

// The array-form answer for a record of `field_count` fields whose first `given` values are present:
// empty when the rest may be left out, else the "with N elements" error.
Status check_record_array_length(Node node, std::string_view record_name, std::size_t field_count,
                                 std::span<const Presence> presences, const Rules& rules);

}  // namespace detail

// Fills `out` from `node` by the field list. Errors carry the path below this record; the caller
// prefixes its own key or index. Of several missing required fields the first declared is reported.
template <class Record, class... Members>
Status read_record(Node node, Record& out, const Rules& rules, std::string_view record_name,
                   const Field<Record, Members>&... fields) {
    constexpr std::size_t count = sizeof...(Members);
    const std::array<std::string_view, count> names{fields.name...};
    const std::array<Presence, count> presences{fields.presence...};
    const auto field_list = std::forward_as_tuple(fields...);
    constexpr auto sequence = std::index_sequence_for<Members...>{};

    if (node.kind() == Kind::Object) {
        std::array<bool, count> seen{};
        for (Node member : node.children()) {
            const std::string_view key = member.key();
            std::size_t index = 0;
            while (index < count && names[index] != key) ++index;
            if (index == count) continue;  // not ours: skipped with its whole value
            if (seen[index]) return Err(duplicate_field(member));
            seen[index] = true;
            Status status = detail::read_field_at(index, member, out, field_list, rules, sequence);
            if (!status) return Err(prefixed_with_key(std::move(status).error(), key));
        }
        for (std::size_t index = 0; index < count; ++index) {
            if (seen[index]) continue;
            if (presences[index] == Presence::Required) return Err(missing_field(node, names[index]));
            detail::reset_field_at(index, out, field_list, sequence);
        }
        return {};
    }
    if (node.kind() == Kind::Array) {
        Status length = detail::check_record_array_length(node, record_name, count, presences, rules);
        if (!length) return length;
        std::size_t index = 0;
        for (Node item : node.children()) {
            if (index == count) break;
            Status status = detail::read_field_at(index, item, out, field_list, rules, sequence);
            if (!status) return Err(prefixed_with_index(std::move(status).error(), index));
            ++index;
        }
        for (; index < count; ++index) detail::reset_field_at(index, out, field_list, sequence);
        return {};
    }
    return Err(invalid_type(node, std::string("struct ") + std::string(record_name)));
}

// ---- whole documents ----

// Parses `text` and reads its root into a fresh T with the reader's read_value.
template <class T>
Result<T, ReadError> read_json(std::string_view text, JsonParser parser = JsonParser::Fast) {
    auto document = parse_json(text, parser);
    if (!document) return Err(std::move(document).error());
    T value{};
    Status status = read_value(document->root(), value, json_rules);
    if (!status) return Err(std::move(status).error());
    return value;
}

template <class T>
Result<T, ReadError> read_toml(std::string_view text) {
    auto document = parse_toml(text);
    if (!document) return Err(std::move(document).error());
    T value{};
    Status status = read_value(document->root(), value, toml_rules);
    if (!status) return Err(std::move(status).error());
    return value;
}

}  // namespace engine::reader

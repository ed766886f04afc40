// Encodes and decodes a record by walking its members in declaration order, which is the wire order.
// The members are reached through structured bindings, so a record's field count stated here stops
// compiling as soon as a member is added or removed: encode, decode and the defaulted equality all
// follow the one member list of the struct and cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::wire_fields {

// Number of members of a plain record; -1 for types that are not walked as records.
template <class T>
inline constexpr int field_count = -1;

// Number of variants of an enum class whose values are 0, 1, … in declaration order.
template <class T>
inline constexpr std::uint32_t enum_count = 0;

template <class>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class>
inline constexpr bool is_array = false;
template <class T, std::size_t N>
inline constexpr bool is_array<std::array<T, N>> = true;

// Matches std::variant and classes derived from it (the phase enums with data).
template <class... A>
std::variant<A...> as_variant(const std::variant<A...>&);
// as_variant is declared but has no body here, as it is named only in unevaluated code. Deducing
// its argument also works through a base class, which is how a class derived from std::variant
// matches.
template <class T>
concept VariantLike = requires(const T& t) {
    wire_fields::as_variant(t);
};

// Returns a tuple of references to the members of r, not copies. put passes a const record and
// gets const references; take passes a mutable one and writes the decoded values through them. A
// binding must name every member, so an N that differs from the struct does not compile.
template <int N, class R>
constexpr auto tie_fields(R& r) {
    static_assert(N >= 1 && N <= 10, "extend tie_fields for wider records");
    // clang-format off
    if constexpr (N == 1) { auto& [a] = r; return std::tie(a); }
    else if constexpr (N == 2) { auto& [a, b] = r; return std::tie(a, b); }
    else if constexpr (N == 3) { auto& [a, b, c] = r; return std::tie(a, b, c); }
    else if constexpr (N == 4) { auto& [a, b, c, d] = r; return std::tie(a, b, c, d); }
    else if constexpr (N == 5) { auto& [a, b, c, d, e] = r; return std::tie(a, b, c, d, e); }
    else if constexpr (N == 6) { auto& [a, b, c, d, e, f] = r; return std::tie(a, b, c, d, e, f); }
    else if constexpr (N == 7) { auto& [a, b, c, d, e, f, g] = r; return std::tie(a, b, c, d, e, f, g); }
    else if constexpr (N == 8) { auto& [a, b, c, d, e, f, g, h] = r; return std::tie(a, b, c, d, e, f, g, h); }
    else if constexpr (N == 9) { auto& [a, b, c, d, e, f, g, h, i] = r; return std::tie(a, b, c, d, e, f, g, h, i); }
    else { auto& [a, b, c, d, e, f, g, h, i, j] = r; return std::tie(a, b, c, d, e, f, g, h, i, j); }
    // clang-format on
}

// Picks the wire form from the exact type, with no conversion: a double or std::int64_t member
// matches none of the scalar branches and ends at the last static_assert. Optionals, arrays,
// variants and records call put again for their contents.
template <class T>
void put(WireWriter& w, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        w.write_bool(v);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        w.write_u8(v);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        w.write_u16(v);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        w.write_u32(v);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        w.write_u64(v);
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        w.write_i16(v);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        w.write_i32(v);
    } else if constexpr (std::is_same_v<T, float>) {
        w.write_f32(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.write_text(v);
    } else if constexpr (is_optional<T>) {
        w.write_optional_tag(v.has_value());
        // An absent optional consists of its tag alone; no placeholder value follows.
        if (v) put(w, *v);
    } else if constexpr (is_array<T>) {
        // No length is written, because the element count is part of the type. Changing N
        // therefore changes the wire form.
        for (const auto& item : v) put(w, item);
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(enum_count<T> > 0, "enum without a stated variant count");
        w.write_variant_index(static_cast<std::uint32_t>(v));
    } else if constexpr (VariantLike<T>) {
        w.write_variant_index(static_cast<std::uint32_t>(v.index()));
        // The index goes first, since the reader must know which alternative to build before it
        // can read the fields.
        std::visit([&](const auto& alternative) { put(w, alternative); }, v);
    } else if constexpr (field_count<T> == 0) {
        static_assert(std::is_empty_v<T>, "a record stated without fields has members");
    } else if constexpr (field_count<T> > 0) {
        // A fold over the comma operator runs left to right, which is what keeps the fields in
        // declaration order.
        std::apply([&](const auto&... field) { (put(w, field), ...); }, tie_fields<field_count<T>>(v));
    } else {
        // The condition depends on T, so it fires only when a type without a branch is really
        // encoded.
        static_assert(field_count<T> >= 0, "type has no wire form");
    }
}

// Declared ahead because take_alternative calls take, while take in turn calls take_alternative.
template <class T>
bool take(WireReader& r, T& out, WireError& error);

// Moves one read result into out and reports success as a bool, so that the walk can chain reads
// with &&. On failure out keeps its old value and error receives the reader's error.
template <class T, class R>
bool take_primitive(R&& result, T& out, WireError& error) {
    if (!result) {
        error = result.error();
        return false;
    }
    out = *result;
    return true;
}

template <class V, std::size_t... I>
bool take_alternative(WireReader& r, V& out, std::uint32_t index, WireError& error,
                      std::index_sequence<I...>) {
    bool ok = false;
    (void)((index == I ? (ok = take(r, out.template emplace<I>(), error), true) : false) || ...);
    return ok;
}

// Mirrors put branch by branch; a change to one wire form has to be made in both. On failure it
// returns false with error set, and out may already be partly overwritten.
template <class T>
bool take(WireReader& r, T& out, WireError& error) {
    if constexpr (std::is_same_v<T, bool>) {
        return take_primitive(r.read_bool(), out, error);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return take_primitive(r.read_u8(), out, error);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return take_primitive(r.read_u16(), out, error);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return take_primitive(r.read_u32(), out, error);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return take_primitive(r.read_u64(), out, error);
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        return take_primitive(r.read_i16(), out, error);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return take_primitive(r.read_i32(), out, error);
    } else if constexpr (std::is_same_v<T, float>) {
        return take_primitive(r.read_f32(), out, error);
    } else if constexpr (std::is_same_v<T, std::string>) {
        auto text = r.read_text();
        if (!text) {
            error = text.error();
            return false;
        }
        out = std::move(*text);
        return true;
    } else if constexpr (is_optional<T>) {
        bool present = false;
        if (!take_primitive(r.read_optional_tag(), present, error)) return false;
        if (!present) {
            // out may hold an earlier value, so an absent tag has to clear it.
            out.reset();
            return true;
        }
        // emplace builds a fresh value first, so nothing of an earlier one survives in the result.
        return take(r, out.emplace(), error);
    } else if constexpr (is_array<T>) {
        for (auto& item : out) {
            if (!take(r, item, error)) return false;
        }
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(enum_count<T> > 0, "enum without a stated variant count");
        std::uint32_t index = 0;
        // The cast below checks nothing; the range rests on the count passed here. With a count of
        // 3, the enumerators are 0, 1 and 2.
        if (!take_primitive(r.read_variant_index(enum_count<T>), index, error)) return false;
        out = static_cast<T>(index);
        return true;
    } else if constexpr (VariantLike<T>) {
        using V = decltype(as_variant(out));
        // Taken from the type, so a new alternative is counted by itself. Inserting one in the
        // middle still shifts the indices of those after it.
        constexpr auto count = static_cast<std::uint32_t>(std::variant_size_v<V>);
        std::uint32_t index = 0;
        if (!take_primitive(r.read_variant_index(count), index, error)) return false;
        return take_alternative(r, out, index, error, std::make_index_sequence<count>{});
    } else if constexpr (field_count<T> == 0) {
        return true;
    } else if constexpr (field_count<T> > 0) {
        // The && fold reads in declaration order and stops at the first failure: if the second of
        // three fields fails, the first is already overwritten and the third is never read.
        return std::apply([&](auto&... field) { return (take(r, field, error) && ...); },
                          tie_fields<field_count<T>>(out));
    } else {
        static_assert(field_count<T> >= 0, "type has no wire form");
        return false;
    }
}

// Returns either a complete value or an error; a partly filled value is dropped here. It does not
// itself move the reader back to the start of the record after a failure.
template <class T>
WireResult<T> take_value(WireReader& r) {
    T value{};
    WireError error;
    if (!take(r, value, error)) return engine::Err(error);
    return value;
}

}  // namespace zandrel_world_data::wire_fields

// Defines WireCodec<Type> through the member walk above.
#define ZANDREL_WIRE_FIELD_CODEC(Type)                                                                       \
    void WireCodec<Type>::encode(WireWriter& writer, const Type& value) { wire_fields::put(writer, value); } \
    WireResult<Type> WireCodec<Type>::decode(WireReader& reader) {                                           \
        return wire_fields::take_value<Type>(reader);                                                        \
    }

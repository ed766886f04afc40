// The compact binary encoding shared with the game server: a writer that appends to the carrier's
// buffer, a reader that walks a received byte slice, and the encode/decode entry points of every record.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/bytes.hpp"
#include "engine/core/result.hpp"

namespace zandrel_world_data {

// Why a read failed. Only the kind matters to the protocol; the offset helps the log line.
enum class WireErrorKind : std::uint8_t {
    UnexpectedEnd,     // fewer bytes left than the next value needs (a text longer than the rest too)
    MalformedInteger,  // a variable-length integer too long for its width, or with bits beyond it
    BadBool,           // a bool byte other than 0 or 1
    BadOptionalTag,    // an optional's tag byte other than 0 or 1
    BadText,           // text bytes that are not valid UTF-8
    InvalidValue,      // an enum index at or beyond the number of variants
};

struct WireError {
    WireErrorKind kind = WireErrorKind::UnexpectedEnd;
    // Where the value that failed begins, counted from the start of the reader's input.
    std::size_t offset = 0;

    friend bool operator==(const WireError&, const WireError&) = default;
};

// "the input ended early", "malformed integer", …
std::string_view describe(WireErrorKind kind);
// One line for the log, e.g. "bad bool at byte 16".
std::string to_string(const WireError& error);

template <class T>
using WireResult = engine::Result<T, WireError>;

// Appends encoded values to a buffer the caller owns. Writing never fails and always produces the
// shortest form of every variable-length integer.
class WireWriter {
  public:
    explicit WireWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void write_bool(bool value) { out_.u8(value ? 1 : 0); }
    void write_u8(std::uint8_t value) { out_.u8(value); }
    void write_u16(std::uint16_t value) { out_.leb128(value); }
    void write_u32(std::uint32_t value) { out_.leb128(value); }
    void write_u64(std::uint64_t value) { out_.leb128(value); }
    void write_i16(std::int16_t value) {
        const auto bits = static_cast<std::uint16_t>(value);
        out_.leb128(static_cast<std::uint16_t>((bits << 1) ^ static_cast<std::uint16_t>(value >> 15)));
    }
    void write_i32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        out_.leb128((bits << 1) ^ static_cast<std::uint32_t>(value >> 31));
    }
    // The IEEE 754 bit pattern, little-endian; NaN payloads, infinities and −0.0 travel unchanged.
    void write_f32(float value) { out_.u32_le(std::bit_cast<std::uint32_t>(value)); }
    // Byte length, then the bytes. The text is not checked here: a reader refuses invalid UTF-8.
    void write_text(std::string_view text) {
        out_.leb128(text.size());
        out_.text(text);
    }
    void write_variant_index(std::uint32_t index) { out_.leb128(index); }
    void write_optional_tag(bool present) { write_bool(present); }

    std::vector<std::uint8_t>& buffer() { return out_.buffer(); }

  private:
    engine::ByteWriter out_;
};

// Reads values in place from a byte slice the caller owns. Each read advances exactly past the value's
// bytes and leaves what follows untouched; a failed read does not advance, so after a failed record the
// position is where its failing field begins. Nothing is allocated except the bytes of a text, and only
// after its length has been checked against what is left.
class WireReader {
  public:
    explicit WireReader(std::span<const std::uint8_t> input) : in_(input) {}

    std::size_t position() const { return in_.position(); }
    std::size_t remaining() const { return in_.remaining(); }
    std::span<const std::uint8_t> rest() const { return in_.unread(); }

    WireResult<bool> read_bool() { return read_flag(WireErrorKind::BadBool); }
    WireResult<std::uint8_t> read_u8() {
        std::uint8_t b = 0;
        if (!in_.next_u8(b)) return fail(WireErrorKind::UnexpectedEnd, in_.position());
        return b;
    }
    WireResult<std::uint16_t> read_u16() { return read_leb128<std::uint16_t>(); }
    WireResult<std::uint32_t> read_u32() { return read_leb128<std::uint32_t>(); }
    WireResult<std::uint64_t> read_u64() { return read_leb128<std::uint64_t>(); }
    WireResult<std::int16_t> read_i16() {
        auto u = read_u16();
        if (!u) return engine::Err(u.error());
        return static_cast<std::int16_t>(static_cast<std::uint16_t>((*u >> 1) ^ (0u - (*u & 1u))));
    }
    WireResult<std::int32_t> read_i32() {
        auto u = read_u32();
        if (!u) return engine::Err(u.error());
        return static_cast<std::int32_t>((*u >> 1) ^ (0u - (*u & 1u)));
    }
    WireResult<float> read_f32() {
        std::uint32_t bits = 0;
        if (!in_.next_u32_le(bits)) return fail(WireErrorKind::UnexpectedEnd, in_.position());
        return std::bit_cast<float>(bits);
    }
    // The length is checked against the remaining bytes before anything is allocated.
    WireResult<std::string> read_text();
    // An enum's variant index, refused (invalid value) unless it is below variant_count.
    WireResult<std::uint32_t> read_variant_index(std::uint32_t variant_count) {
        const std::size_t start = in_.position();
        auto index = read_u32();
        if (!index) return index;
        if (*index >= variant_count) {
            in_.rewind(start);
            return fail(WireErrorKind::InvalidValue, start);
        }
        return index;
    }
    WireResult<bool> read_optional_tag() { return read_flag(WireErrorKind::BadOptionalTag); }

  private:
    static engine::Unexpected<WireError> fail(WireErrorKind kind, std::size_t offset) {
        return engine::Err(WireError{kind, offset});
    }
    static WireErrorKind kind_of(engine::ReadFailure f) {
        return f == engine::ReadFailure::UnexpectedEnd ? WireErrorKind::UnexpectedEnd
                                                       : WireErrorKind::MalformedInteger;
    }
    WireResult<bool> read_flag(WireErrorKind bad) {
        const std::size_t start = in_.position();
        std::uint8_t b = 0;
        if (!in_.next_u8(b)) return fail(WireErrorKind::UnexpectedEnd, start);
        if (b > 1) {
            in_.rewind(start);
            return fail(bad, start);
        }
        return b == 1;
    }

    template <class U>
    WireResult<U> read_leb128() {
        std::uint64_t v = 0;
        engine::ReadFailure failure{};
        if (!in_.next_leb128(8 * sizeof(U), v, failure)) return fail(kind_of(failure), in_.position());
        return static_cast<U>(v);
    }

    engine::ByteReader in_;
};

// The encoding of one record type. Every record that travels has a specialisation, declared beside the
// record with ZANDREL_WIRE_CODEC and defined in the library.
template <class T>
struct WireCodec;

template <class T>
void encode(WireWriter& writer, const T& value) {
    WireCodec<T>::encode(writer, value);
}

template <class T>
WireResult<T> decode(WireReader& reader) {
    return WireCodec<T>::decode(reader);
}

// Convenience for tests and one-off messages: the bytes of one value in a fresh buffer.
template <class T>
std::vector<std::uint8_t> encode_to_bytes(const T& value) {
    std::vector<std::uint8_t> bytes;
    WireWriter writer(bytes);
    WireCodec<T>::encode(writer, value);
    return bytes;
}

}  // namespace zandrel_world_data

// Declares the codec of Type; use inside namespace zandrel_world_data.
#define ZANDREL_WIRE_CODEC(Type)                                   \
    template <>                                                    \
    struct WireCodec<Type> {                                       \
        static void encode(WireWriter& writer, const Type& value); \
        static WireResult<Type> decode(WireReader& reader);        \
    };

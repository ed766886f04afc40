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
    explicit WireWriter(std::vector<std::uint8_t>& out) : out_(&out) {}

    void write_bool(bool value) { out_->push_back(value ? 1 : 0); }
    void write_u8(std::uint8_t value) { out_->push_back(value); }
    void write_u16(std::uint16_t value) { write_varint(value); }
    void write_u32(std::uint32_t value) { write_varint(value); }
    void write_u64(std::uint64_t value) { write_varint(value); }
    void write_i16(std::int16_t value) {
        const auto bits = static_cast<std::uint16_t>(value);
        write_varint(static_cast<std::uint16_t>((bits << 1) ^ static_cast<std::uint16_t>(value >> 15)));
    }
    void write_i32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        write_varint((bits << 1) ^ static_cast<std::uint32_t>(value >> 31));
    }
    // The IEEE 754 bit pattern, little-endian; NaN payloads, infinities and −0.0 travel unchanged.
    void write_f32(float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        // Byte by byte: g++ 12 at -O3 takes a four-byte range insert into an empty buffer for an overflow.
        for (int shift = 0; shift < 32; shift += 8) out_->push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    // Byte length, then the bytes. The text is not checked here: a reader refuses invalid UTF-8.
    void write_text(std::string_view text) {
        write_varint(text.size());
        out_->insert(out_->end(), text.begin(), text.end());
    }
    void write_variant_index(std::uint32_t index) { write_varint(index); }
    void write_optional_tag(bool present) { write_bool(present); }
    // LEB128: seven bits per byte, least significant group first, bit 7 marks "more follows".
    void write_varint(std::uint64_t value) {
        while (value >= 0x80) {
            out_->push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        out_->push_back(static_cast<std::uint8_t>(value));
    }

    std::vector<std::uint8_t>& buffer() { return *out_; }

  private:
    std::vector<std::uint8_t>* out_;
};

// Reads values in place from a byte slice the caller owns. Each read advances exactly past the value's
// bytes and leaves what follows untouched; a failed read does not advance, so after a failed record the
// position is where its failing field begins. Nothing is allocated except the bytes of a text, and only
// after its length has been checked against what is left.
class WireReader {
  public:
    explicit WireReader(std::span<const std::uint8_t> input) : input_(input) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return input_.size() - position_; }
    std::span<const std::uint8_t> rest() const { return input_.subspan(position_); }

    WireResult<bool> read_bool() { return read_flag(WireErrorKind::BadBool); }
    WireResult<std::uint8_t> read_u8() {
        if (remaining() < 1) return fail(WireErrorKind::UnexpectedEnd, position_);
        return input_[position_++];
    }
    WireResult<std::uint16_t> read_u16() { return read_varint<std::uint16_t, 3, 0x03>(); }
    WireResult<std::uint32_t> read_u32() { return read_varint<std::uint32_t, 5, 0x0F>(); }
    WireResult<std::uint64_t> read_u64() { return read_varint<std::uint64_t, 10, 0x01>(); }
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
        if (remaining() < 4) return fail(WireErrorKind::UnexpectedEnd, position_);
        const std::uint8_t* p = input_.data() + position_;
        position_ += 4;
        return std::bit_cast<float>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                    static_cast<std::uint32_t>(p[2]) << 16 |
                                    static_cast<std::uint32_t>(p[3]) << 24);
    }
    // The length is checked against the remaining bytes before anything is allocated.
    WireResult<std::string> read_text();
    // An enum's variant index, refused (invalid value) unless it is below variant_count.
    WireResult<std::uint32_t> read_variant_index(std::uint32_t variant_count) {
        const std::size_t start = position_;
        auto index = read_u32();
        if (!index) return index;
        if (*index >= variant_count) {
            position_ = start;
            return fail(WireErrorKind::InvalidValue, start);
        }
        return index;
    }
    WireResult<bool> read_optional_tag() { return read_flag(WireErrorKind::BadOptionalTag); }

  private:
    static engine::Unexpected<WireError> fail(WireErrorKind kind, std::size_t offset) {
        return engine::Err(WireError{kind, offset});
    }

    WireResult<bool> read_flag(WireErrorKind bad) {
        if (remaining() < 1) return fail(WireErrorKind::UnexpectedEnd, position_);
        const std::uint8_t b = input_[position_];
        if (b > 1) return fail(bad, position_);
        ++position_;
        return b == 1;
    }

    // Limit bytes at most; the last permitted byte may only hold the bits the width still has room for
    // (which also rules out its continuation bit). Longer-than-shortest forms within the limit are fine.
    template <class U, int Limit, std::uint8_t LastMax>
    WireResult<U> read_varint() {
        const std::size_t start = position_;
        std::uint64_t value = 0;
        for (int i = 0; i < Limit; ++i) {
            if (start + static_cast<std::size_t>(i) >= input_.size()) {
                return fail(WireErrorKind::UnexpectedEnd, start);
            }
            const std::uint8_t b = input_[start + static_cast<std::size_t>(i)];
            if (i == Limit - 1 && b > LastMax) return fail(WireErrorKind::MalformedInteger, start);
            value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) {
                position_ = start + static_cast<std::size_t>(i) + 1;
                return static_cast<U>(value);
            }
        }
        return fail(WireErrorKind::MalformedInteger, start);  // not reached: the last byte has no more-bit
    }

    std::span<const std::uint8_t> input_;
    std::size_t position_ = 0;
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

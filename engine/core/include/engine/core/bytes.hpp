// The one byte writer and reader every wire format of the game is built on: fixed-width integers (most
// significant byte first, or little-endian where a format says so), raw bytes and unsigned LEB128.
// The reader never reads past its span and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"

namespace engine {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

enum class ReadFailure : std::uint8_t {
    UnexpectedEnd,     // fewer bytes left than the value needs
    MalformedInteger,  // a LEB128 integer too long for its width, or with bits beyond it
};

struct ReadError {
    ReadFailure kind = ReadFailure::UnexpectedEnd;
    std::size_t offset = 0;  // where the value that failed begins
    friend bool operator==(const ReadError&, const ReadError&) = default;
};

// g++ 12 at -O3 takes appends to a vector it believes empty for overflows (they are not); the writer's
// appends are kept as they are because one insert encodes records a fifth faster than single appends.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

// Appends to a buffer the caller owns; writing never fails.
class ByteWriter {
  public:
    explicit ByteWriter(Bytes& out) : out_(&out) {}

    void u8(std::uint8_t v) { out_->push_back(v); }
    void u16(std::uint16_t v) { big_endian(v, 2); }
    void u32(std::uint32_t v) { big_endian(v, 4); }
    void u64(std::uint64_t v) { big_endian(v, 8); }
    // The low `width` bytes of v, most significant first.
    void big_endian(std::uint64_t v, std::size_t width) {
        for (std::size_t i = width; i-- > 0;) out_->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u32_le(std::uint32_t v) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        out_->insert(out_->end(), b, b + 4);
    }
    // Seven bits per byte, least significant group first, bit 7 marks "more follows"; always the
    // shortest form.
    void leb128(std::uint64_t v) {
        while (v >= 0x80) {
            out_->push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_->push_back(static_cast<std::uint8_t>(v));
    }
    void bytes(ByteSpan b) { out_->insert(out_->end(), b.begin(), b.end()); }
    void text(std::string_view s) { out_->insert(out_->end(), s.begin(), s.end()); }
    void zeros(std::size_t n) { out_->insert(out_->end(), n, 0); }

    std::size_t size() const { return out_->size(); }
    Bytes& buffer() { return *out_; }

  private:
    Bytes* out_;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Bytes a LEB128 integer of `bits` bits (16, 32 or 64) may take, and the largest value its last byte
// may hold: the bits the width still has room for, which also rules out a continuation bit there.
constexpr std::size_t leb128_max_bytes(unsigned bits) { return (bits + 6) / 7; }
constexpr std::uint8_t leb128_last_byte_max(unsigned bits) {
    return static_cast<std::uint8_t>((1u << (bits - 7 * (leb128_max_bytes(bits) - 1))) - 1);
}

// Walks a byte span the caller owns, in two styles over one position:
// - read_*: each returns the value or where and why it failed, and a failed read does not move;
// - u8(), u16(), …, take(), leb128(): return zero or an empty span once anything failed, and ok()
//   is tested once after a run of reads (the packet codecs' style).
class ByteReader {
  public:
    explicit ByteReader(ByteSpan in) : in_(in) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return in_.size() - pos_; }
    // What is left, without consuming it.
    ByteSpan unread() const { return in_.subspan(pos_); }
    // Moves back to an earlier position (a reader that refuses a value it has already read).
    void rewind(std::size_t position) {
        if (position < pos_) pos_ = position;
    }

    Result<std::uint8_t, ReadError> read_u8() {
        std::uint8_t v = 0;
        if (!next_u8(v)) return end_at(pos_);
        return v;
    }
    Result<std::uint64_t, ReadError> read_big_endian(std::size_t width) {
        if (remaining() < width) return end_at(pos_);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v = (v << 8) | in_[pos_ + i];
        pos_ += width;
        return v;
    }
    Result<std::uint32_t, ReadError> read_u32_le() {
        std::uint32_t v = 0;
        if (!next_u32_le(v)) return end_at(pos_);
        return v;
    }
    Result<ByteSpan, ReadError> read_bytes(std::size_t n) {
        if (n > remaining()) return end_at(pos_);
        const ByteSpan s = in_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    // An unsigned LEB128 integer of at most `bits` bits (16, 32 or 64). Longer than shortest forms
    // within the byte limit are accepted.
    Result<std::uint64_t, ReadError> read_leb128(unsigned bits) {
        std::uint64_t value = 0;
        ReadFailure failure{};
        if (!next_leb128(bits, value, failure)) return Err(ReadError{failure, pos_});
        return value;
    }
    // The same reads without a Result, for the hottest record decoders: false (and no move) on
    // failure, which for these two can only be the end of the input.
    bool next_u8(std::uint8_t& v) {
        if (remaining() < 1) return false;
        v = in_[pos_++];
        return true;
    }
    bool next_u32_le(std::uint32_t& v) {
        if (remaining() < 4) return false;
        const std::uint8_t* p = in_.data() + pos_;
        pos_ += 4;
        v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        return true;
    }
    bool next_leb128(unsigned bits, std::uint64_t& value, ReadFailure& failure) {
        const std::size_t limit = leb128_max_bytes(bits);
        const std::uint8_t last_max = leb128_last_byte_max(bits);
        value = 0;
        for (std::size_t i = 0; i < limit; ++i) {
            if (pos_ + i >= in_.size()) {
                failure = ReadFailure::UnexpectedEnd;
                return false;
            }
            const std::uint8_t b = in_[pos_ + i];
            if (i == limit - 1 && b > last_max) break;
            value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) {
                pos_ += i + 1;
                return true;
            }
        }
        failure = ReadFailure::MalformedInteger;
        return false;
    }

    std::uint8_t u8() { return static_cast<std::uint8_t>(big_endian(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(big_endian(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(big_endian(4)); }
    std::uint64_t u64() { return big_endian(8); }
    // The next `width` bytes (at most 8) as one integer, most significant first.
    std::uint64_t big_endian(std::size_t width) {
        if (!ok_) return 0;
        return checked(read_big_endian(width));
    }
    std::uint64_t leb128(unsigned bits) {
        if (!ok_) return 0;
        return checked(read_leb128(bits));
    }
    // The next n bytes, or an empty span when fewer remain.
    ByteSpan take(std::size_t n) {
        if (!ok_) return {};
        auto s = read_bytes(n);
        if (!s) {
            ok_ = false;
            return {};
        }
        return *s;
    }
    // Everything that is left, consumed.
    ByteSpan rest() { return take(remaining()); }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

  private:
    static Unexpected<ReadError> end_at(std::size_t offset) {
        return Err(ReadError{ReadFailure::UnexpectedEnd, offset});
    }
    std::uint64_t checked(const Result<std::uint64_t, ReadError>& r) {
        if (r) return *r;
        ok_ = false;
        return 0;
    }

    ByteSpan in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace engine

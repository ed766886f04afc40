// Bounded byte writing and reading for packet codecs: fixed-width integers most significant byte first.
// A reader never reads past its span; every failed read leaves it in a failed state that callers test once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine::net {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

class ByteWriter {
  public:
    explicit ByteWriter(Bytes& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { big_endian(v, 2); }
    void u32(std::uint32_t v) { big_endian(v, 4); }
    void u64(std::uint64_t v) { big_endian(v, 8); }
    void bytes(ByteSpan b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    std::size_t size() const { return out_.size(); }

  private:
    void big_endian(std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    Bytes& out_;
};

class ByteReader {
  public:
    explicit ByteReader(ByteSpan in) : in_(in) {}
    std::uint8_t u8() { return static_cast<std::uint8_t>(big_endian(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(big_endian(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(big_endian(4)); }
    std::uint64_t u64() { return big_endian(8); }
    // The next n bytes, or an empty span (and the failed state) when fewer remain.
    ByteSpan take(std::size_t n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return {};
        }
        ByteSpan s = in_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    ByteSpan rest() { return take(remaining()); }
    std::size_t remaining() const { return in_.size() - pos_; }
    std::size_t position() const { return pos_; }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

  private:
    std::uint64_t big_endian(std::size_t width) {
        ByteSpan s = take(width);
        std::uint64_t v = 0;
        for (std::uint8_t b : s) v = (v << 8) | b;
        return v;
    }
    ByteSpan in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace engine::net

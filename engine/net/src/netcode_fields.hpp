// The secure connection's bodies are each described once, as a list of fields that a writer, a reader
// and a sizer walk alike; these are the three walkers. A field list is a function template
// `fields(io, body)` that calls io.u8/u16/u32/u64/bytes/… in wire order with the body's members.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/net/address.hpp"
#include "engine/net/bytes.hpp"
#include "engine/net/errors.hpp"

namespace engine::net::netcode::fields {

// `B` is T or const T: one field list serves the writer (const bodies) and the reader.
template <class B, class T>
concept Of = std::same_as<std::remove_const_t<B>, T>;

inline constexpr std::uint8_t address_v4 = 1;
inline constexpr std::uint8_t address_v6 = 2;

class Writer {
  public:
    explicit Writer(Bytes& out) : w_(out) {}
    void u8(std::uint8_t v) { w_.u8(v); }
    void u16(std::uint16_t v) { w_.u16(v); }
    void u32(std::uint32_t v) { w_.u32(v); }
    void u64(std::uint64_t v) { w_.u64(v); }
    template <std::size_t N>
    void bytes(const std::array<std::uint8_t, N>& a) {
        w_.bytes(a);
    }
    // A byte sequence that must be there as it is (a version text, a type byte).
    void constant(ByteSpan expected, NetcodeError) { w_.bytes(expected); }
    // An enum stored in one byte whose values run from 0 to last.
    template <class E>
    void enumeration(E v, E last, NetcodeError invalid) {
        if (static_cast<std::uint8_t>(v) > static_cast<std::uint8_t>(last)) refuse(invalid);
        w_.u8(static_cast<std::uint8_t>(v));
    }
    // A length byte, then the text's bytes.
    void short_text(const std::string& text, NetcodeError too_long) {
        if (text.size() > 255) return refuse(too_long);
        w_.u8(static_cast<std::uint8_t>(text.size()));
        w_.text(text);
    }
    // A count (u32), then per address its type, its IP bytes and its port.
    void addresses(const std::vector<SocketAddress>& list, std::size_t, NetcodeError) {
        w_.u32(static_cast<std::uint32_t>(list.size()));
        for (const SocketAddress& a : list) {
            w_.u8(a.is_v4() ? address_v4 : address_v6);
            w_.bytes(ByteSpan(a.ip.data(), a.is_v4() ? 4 : 16));
            w_.u16(a.port);
        }
    }
    void short_means(NetcodeError) {}
    void refuse(NetcodeError e) {
        if (!error_) error_ = e;
    }
    bool failed() const { return error_.has_value(); }
    NetcodeError error() const { return *error_; }

  private:
    ByteWriter w_;
    std::optional<NetcodeError> error_;
};

class Reader {
  public:
    // `short_error` is what running out of bytes means until short_means() changes it.
    Reader(ByteSpan in, NetcodeError short_error) : r_(in), short_(short_error) {}
    void u8(std::uint8_t& v) { v = checked(r_.u8()); }
    void u16(std::uint16_t& v) { v = checked(r_.u16()); }
    void u32(std::uint32_t& v) { v = checked(r_.u32()); }
    void u64(std::uint64_t& v) { v = checked(r_.u64()); }
    template <std::size_t N>
    void bytes(std::array<std::uint8_t, N>& a) {
        copy(a.data(), N);
    }
    void constant(ByteSpan expected, NetcodeError mismatch) {
        const ByteSpan got = checked(r_.take(expected.size()));
        if (r_.ok() && !std::equal(got.begin(), got.end(), expected.begin())) refuse(mismatch);
    }
    template <class E>
    void enumeration(E& v, E last, NetcodeError invalid) {
        const std::uint8_t raw = checked(r_.u8());
        if (failed()) return;
        if (raw > static_cast<std::uint8_t>(last)) return refuse(invalid);
        v = static_cast<E>(raw);
    }
    void short_text(std::string& text, NetcodeError) {
        const std::uint8_t length = checked(r_.u8());
        const ByteSpan s = checked(r_.take(length));
        if (!failed()) text.assign(s.begin(), s.end());
    }
    void addresses(std::vector<SocketAddress>& list, std::size_t most, NetcodeError bad_count) {
        const std::uint32_t count = checked(r_.u32());
        if (failed()) return;
        if (count == 0 || count > most) return refuse(bad_count);
        for (std::uint32_t i = 0; i < count && !failed(); ++i) {
            SocketAddress a;
            const std::uint8_t type = checked(r_.u8());
            if (type != address_v4 && type != address_v6) return refuse(NetcodeError::TokenAddressType);
            a.family = type == address_v4 ? SocketAddress::Family::V4 : SocketAddress::Family::V6;
            copy(a.ip.data(), type == address_v4 ? 4 : 16);
            a.port = checked(r_.u16());
            if (!failed()) list.push_back(a);
        }
    }
    void short_means(NetcodeError e) { short_ = e; }
    void refuse(NetcodeError e) {
        if (!error_) error_ = e;
        r_.fail();
    }
    bool failed() const { return error_.has_value(); }
    NetcodeError error() const { return *error_; }
    std::size_t remaining() const { return r_.remaining(); }

  private:
    template <class T>
    T checked(T v) {
        if (!r_.ok() && !error_) error_ = short_;
        return v;
    }
    void copy(std::uint8_t* to, std::size_t n) {
        const ByteSpan s = checked(r_.take(n));
        if (r_.ok()) std::memcpy(to, s.data(), n);
    }

    ByteReader r_;
    NetcodeError short_;
    std::optional<NetcodeError> error_;
};

// Counts the bytes the writer would produce.
class Sizer {
  public:
    void u8(std::uint8_t) { size_ += 1; }
    void u16(std::uint16_t) { size_ += 2; }
    void u32(std::uint32_t) { size_ += 4; }
    void u64(std::uint64_t) { size_ += 8; }
    template <std::size_t N>
    void bytes(const std::array<std::uint8_t, N>&) {
        size_ += N;
    }
    void constant(ByteSpan expected, NetcodeError) { size_ += expected.size(); }
    template <class E>
    void enumeration(E, E, NetcodeError) {
        size_ += 1;
    }
    void short_text(const std::string& text, NetcodeError) {
        size_ += 1 + std::min<std::size_t>(text.size(), 255);
    }
    void addresses(const std::vector<SocketAddress>& list, std::size_t, NetcodeError) {
        size_ += 4;
        for (const SocketAddress& a : list) size_ += 1 + (a.is_v4() ? 4 : 16) + 2;
    }
    void short_means(NetcodeError) {}
    void refuse(NetcodeError) {}
    bool failed() const { return false; }
    std::size_t size() const { return size_; }

  private:
    std::size_t size_ = 0;
};

}  // namespace engine::net::netcode::fields

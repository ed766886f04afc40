// A UDP endpoint (IPv4 or IPv6 address and port) as a plain value, with its canonical text form.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::net {

struct SocketAddress {
    enum class Family : std::uint8_t { V4, V6 };

    Family family = Family::V4;
    // IPv4 uses the first four bytes; the rest stay zero so that equality is plain byte equality.
    std::array<std::uint8_t, 16> ip{};
    std::uint16_t port = 0;

    static SocketAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                            std::uint16_t port);
    static SocketAddress v6(const std::array<std::uint8_t, 16>& ip, std::uint16_t port);
    // Reads the literal forms a.b.c.d:port and [v6]:port (no host names, no surrounding blanks).
    static std::optional<SocketAddress> parse(std::string_view text);

    bool is_v4() const { return family == Family::V4; }
    // 127.0.0.0/8 for IPv4, exactly ::1 for IPv6.
    bool is_loopback() const;
    // a.b.c.d:port, or [addr]:port with the address in its shortest canonical form.
    std::string to_string() const;

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
    friend auto operator<=>(const SocketAddress&, const SocketAddress&) = default;
};

}  // namespace engine::net

// Socket address literals through the system's inet_pton/inet_ntop, which accept exactly the plain forms.
#include "engine/net/address.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <cstring>

namespace engine::net {

// Builds, reads and prints socket addresses of both families, which share one ip array: IPv4 uses
// its first four bytes, IPv6 all sixteen. The family field tells which holds. parse() takes the
// two forms that to_string() writes, host:port and [host]:port.
SocketAddress SocketAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                                std::uint16_t port) {
    SocketAddress s;
    s.family = Family::V4;
    s.ip[0] = a;
    s.ip[1] = b;
    s.ip[2] = c;
    s.ip[3] = d;
    s.port = port;
    return s;
}

SocketAddress SocketAddress::v6(const std::array<std::uint8_t, 16>& ip, std::uint16_t port) {
    SocketAddress s;
    s.family = Family::V6;
    s.ip = ip;
    s.port = port;
    return s;
}

namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
    // check. Leading zeros pass: "00080" is 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
    SocketAddress out;
    std::string host;
    std::string_view port_text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        // The size test comes before text[close + 1] is read. For "[::]:80" close is 3, the host
        // is "::" and the port starts at 5.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        // inet_pton needs a null-terminated string, which a string_view does not promise.
        host = std::string(text.substr(1, close - 1));
        port_text = text.substr(close + 2);
        out.family = Family::V6;
        if (inet_pton(AF_INET6, host.c_str(), out.ip.data()) != 1) return std::nullopt;
    } else {
        // An IPv6 host without brackets keeps its other colons in host, and inet_pton then refuses
        // it as IPv4.
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = std::string(text.substr(0, colon));
        port_text = text.substr(colon + 1);
        out.family = Family::V4;
        if (inet_pton(AF_INET, host.c_str(), out.ip.data()) != 1) return std::nullopt;
    }
    const auto port = parse_port(port_text);
    if (!port) return std::nullopt;
    out.port = *port;
    return out;
}

bool SocketAddress::is_loopback() const {
    // The whole 127 block counts for IPv4, but only the single address ::1 for IPv6.
    if (is_v4()) return ip[0] == 127;
    std::array<std::uint8_t, 16> one{};
    one[15] = 1;
    return ip == one;
}

std::string SocketAddress::to_string() const {
    // INET6_ADDRSTRLEN has room for the longest text of either family with its null.
    char buffer[INET6_ADDRSTRLEN] = {};
    if (is_v4()) {
        inet_ntop(AF_INET, ip.data(), buffer, sizeof buffer);
        return fmt::format("{}:{}", buffer, port);
    }
    inet_ntop(AF_INET6, ip.data(), buffer, sizeof buffer);
    return fmt::format("[{}]:{}", buffer, port);
}

}  // namespace engine::net

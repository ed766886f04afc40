// The system resolver through getaddrinfo (POSIX).
#include "engine/net/resolver.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace engine::net {

// Turns "host:port" text into socket addresses: the port is parsed by hand, the host goes to
// getaddrinfo, and the IPv4 and IPv6 answers are gathered without repeats. The port is checked
// before the lookup, so a bad one costs no query. Failures come back as a ResolveError, whose
// text() has fixed wording for the two parse errors and the system's message for a failed lookup.
std::string ResolveError::text() const {
    switch (kind) {
        case Kind::InvalidAddress:
            return "invalid socket address";
        case Kind::InvalidPort:
            return "invalid port value";
        case Kind::LookupFailed:
            return system_text;
    }
    return system_text;
}

engine::Result<std::vector<SocketAddress>, ResolveError> system_resolver(std::string_view host_port) {
    // The last colon splits the text, so "[::1]:80" gives the host "[::1]" and the port "80".
    const std::size_t colon = host_port.rfind(':');
    if (colon == std::string_view::npos)
        return engine::Err(ResolveError{ResolveError::Kind::InvalidAddress, {}});
    std::string host(host_port.substr(0, colon));
    const std::string_view port_text = host_port.substr(colon + 1);
    // getaddrinfo takes IPv6 literals without brackets. The size test comes first because front()
    // on an empty host would be undefined.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // At most five digits, so the value cannot overflow before it is compared.
    std::uint32_t port = 0;
    if (port_text.empty() || port_text.size() > 5 ||
        !std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return engine::Err(ResolveError{ResolveError::Kind::InvalidPort, {}});
    for (char c : port_text) port = port * 10 + static_cast<std::uint32_t>(c - '0');
    // Five digits can still be too many: "99999" passes the digit test and stops here.
    if (port > 65535) return engine::Err(ResolveError{ResolveError::Kind::InvalidPort, {}});

    addrinfo hints{};
    // Naming one socket type keeps getaddrinfo from listing an address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    // No service is passed, so the answers carry no port; it is filled in below.
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0) return engine::Err(ResolveError{ResolveError::Kind::LookupFailed, gai_strerror(status)});
    std::vector<SocketAddress> out;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        SocketAddress address;
        if (a->ai_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            address.family = SocketAddress::Family::V4;
            std::memcpy(address.ip.data(), &v4->sin_addr, 4);
        } else if (a->ai_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            address.family = SocketAddress::Family::V6;
            std::memcpy(address.ip.data(), &v6->sin6_addr, 16);
        } else {
            continue;
        }
        address.port = static_cast<std::uint16_t>(port);
        // A linear search keeps the order in which the system ranked the addresses.
        if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
    }
    ::freeaddrinfo(found);
    return out;
}

}  // namespace engine::net

// Host names to socket addresses: the system's resolver behind one small function type, so settings
// readers stay free of the platform and tests can hand in a resolver of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/net/address.hpp"

namespace engine::net {

struct ResolveError {
    enum class Kind : std::uint8_t {
        InvalidAddress,  // no ':' that separates host and port
        InvalidPort,     // the port is not a number from 0 to 65535
        LookupFailed,    // the system resolver said no
    };
    Kind kind = Kind::LookupFailed;
    std::string system_text;  // the system resolver's own words, with LookupFailed

    // "invalid socket address", "invalid port value", or the system's text.
    std::string text() const;
    friend bool operator==(const ResolveError&, const ResolveError&) = default;
};

// Resolves "host:port" (the host may be bracketed) into addresses in the resolver's order.
using Resolver =
    std::function<engine::Result<std::vector<SocketAddress>, ResolveError>(std::string_view host_port)>;

// The operating system's resolver.
engine::Result<std::vector<SocketAddress>, ResolveError> system_resolver(std::string_view host_port);

}  // namespace engine::net

// The only way to the connection key's bytes, for the sealing and opening code of this library.
#pragma once

#include "engine/net/netcode_key.hpp"

namespace engine::net {

struct NetcodeKeyAccess {
    static const std::uint8_t* bytes(const NetcodeKey& key) { return key.bytes_.data(); }
};

}  // namespace engine::net

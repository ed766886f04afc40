// The connection key for an address, and what the settings readers share with it: the key variable's name
// and the error helper.
#pragma once

#include <string>
#include <string_view>

#include "zandrel_network/config.hpp"

namespace zandrel_network::detail {

inline constexpr std::string_view key_variable = "ZANDREL_NETCODE_KEY";

inline engine::Unexpected<ConfigError> fail(std::string message) {
    return engine::Err(ConfigError(std::move(message)));
}

// The key for an address: the one the lookup gives, or the local-play key for a loopback address;
// `missing` is the error when neither applies.
engine::Result<NetcodeKey, ConfigError> key_for(const Lookup& lookup, bool loopback,
                                                const LocalKeySource& local_key, const std::string& missing);

}  // namespace zandrel_network::detail

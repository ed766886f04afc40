// Network-condition profiles a tester picks to degrade the client's own link, and the receive-side
// conditioner each one installs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/net/conditioner.hpp"

namespace zandrel_network {

enum class NetworkSimulationProfile : std::uint8_t { Off = 0, LatencyJitter = 1, Average = 2 };

// "off", "latency-jitter", "average".
std::string_view environment_text(NetworkSimulationProfile profile);
// The profile's full settings (latency, jitter, loss; transitions 0 so the conditioner stays good).
engine::net::LinkConditionerConfig profile_settings(NetworkSimulationProfile profile);
// Half of the profile's settings for the receiving side: latency and jitter halved exactly, losses
// times 0.5, transitions unchanged. Nothing for Off.
std::optional<engine::net::LinkConditionerConfig> receive_conditioner_settings(
    NetworkSimulationProfile profile);
// A conditioner with the halved settings and no held packets; nothing for Off.
std::optional<engine::net::LinkConditioner> receive_conditioner(NetworkSimulationProfile profile,
                                                                std::uint64_t seed = std::random_device{}());

}  // namespace zandrel_network

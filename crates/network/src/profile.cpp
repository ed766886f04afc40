// The three network-condition profiles and their halved receive side.
#include "zandrel_network/profile.hpp"

namespace zandrel_network {

using engine::net::LinkConditionerConfig;
using std::chrono::milliseconds;

// A value outside the enumerators falls past the switch and reads as "off"; profile_settings
// treats it alike by returning an empty config.
std::string_view environment_text(NetworkSimulationProfile profile) {
    switch (profile) {
        case NetworkSimulationProfile::Off:
            return "off";
        case NetworkSimulationProfile::LatencyJitter:
            return "latency-jitter";
        case NetworkSimulationProfile::Average:
            return "average";
    }
    return "off";
}

LinkConditionerConfig profile_settings(NetworkSimulationProfile profile) {
    switch (profile) {
        case NetworkSimulationProfile::Off:
            return {};
        case NetworkSimulationProfile::LatencyJitter:
            return {milliseconds(100), milliseconds(20), 0.0f, 0.0f, 0.0f, 0.0f};
        // Differs from LatencyJitter only in the two 0.02 rates; the delays are the same.
        case NetworkSimulationProfile::Average:
            return {milliseconds(100), milliseconds(20), 0.02f, 0.02f, 0.0f, 0.0f};
    }
    return {};
}

// Off gives nullopt, not a config of zeros, so receive_conditioner builds no conditioner at all.
// For the other two profiles the 100 ms and 20 ms become 50 ms and 10 ms. The halving works on a
// copy, so profile_settings still gives the full values to other callers.
std::optional<LinkConditionerConfig> receive_conditioner_settings(NetworkSimulationProfile profile) {
    if (profile == NetworkSimulationProfile::Off) return std::nullopt;
    LinkConditionerConfig c = profile_settings(profile);
    // Whole nanoseconds halve exactly up to the last nanosecond, which rounds down.
    c.latency /= 2;
    c.jitter /= 2;
    c.loss_good *= 0.5f;
    c.loss_bad *= 0.5f;
    return c;
}

// The seed goes into the conditioner unchanged, and is ignored when the profile is Off.
std::optional<engine::net::LinkConditioner> receive_conditioner(NetworkSimulationProfile profile,
                                                                std::uint64_t seed) {
    auto settings = receive_conditioner_settings(profile);
    if (!settings) return std::nullopt;
    return engine::net::LinkConditioner(*settings, seed);
}

}  // namespace zandrel_network

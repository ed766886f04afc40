// The screen the player is on and what it takes to start a connection when a character is confirmed:
// the client's connection machinery, `ClientScreen` and `ClientSession`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/ecs/app.hpp"
#include "engine/ecs/time.hpp"
#include "zandrel_network/config.hpp"
#include "zandrel_network/profile.hpp"
#include "zandrel_world_data/identity.hpp"

namespace zandrel_client::session {

// Application state: choosing a character or playing. Set freely by any system.
enum class ClientScreen : std::uint8_t { CharacterSelection, InGame };

// The value's name, its diagnostic form.
std::string_view screen_name(ClientScreen screen);

// Resource, one per application; neither replicated nor saved.
struct ClientSession {
    zandrel_network::ClientEndpoint endpoint;
    std::optional<zandrel_world_data::identity::CharacterId> selected_character;
    std::uint64_t client_id = 0;
    float interpolation_ratio = 0.0f;  // interpolation delay as a multiple of the snapshot interval
    bool joining = false;              // a connection has been started and not given up
    zandrel_network::NetworkSimulationProfile network_profile =
        zandrel_network::NetworkSimulationProfile::Off;
};

struct ClientSessionPlugin {
    zandrel_network::ClientEndpoint endpoint;  // carrying the program's map hash
    std::uint64_t client_id = 0;
    engine::Duration tick_duration{0};  // the rules' tick, the fixed clock's step (the rules set the clock)
    engine::Duration snapshot_interval{0};
    float interpolation_ratio = 0.0f;
    zandrel_network::NetworkSimulationProfile network_profile =
        zandrel_network::NetworkSimulationProfile::Off;

    // The client's networking, the screen state at CharacterSelection and a fresh session, in this
    // order.
    void build(engine::App& app) const;
};

}  // namespace zandrel_client::session

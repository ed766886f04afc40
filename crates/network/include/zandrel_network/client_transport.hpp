// The client's networking setup in one call: the layer's client plugins, the per-tick input transport,
// the join and input hand-off resources, the extrapolation settings and the game protocol.
#pragma once

#include <optional>
#include <string>

#include "engine/ecs/fwd.hpp"
#include "engine/net/client.hpp"
#include "zandrel_world_data/input.hpp"

namespace zandrel_network {

// The frame's input of this player, handed to the controlled character each fixed tick.
struct ClientPlayerInput {
    zandrel_world_data::input::PlayerInput input{};
    friend bool operator==(const ClientPlayerInput&, const ClientPlayerInput&) = default;
};

// The last join failure meant for the player, until the selection screen takes it.
struct JoinRejection {
    std::optional<std::string> text;
    friend bool operator==(const JoinRejection&, const JoinRejection&) = default;
};

struct RemoteExtrapolationConfig {
    engine::Duration tick_duration{0};
    engine::Duration max_extrapolation{0};
    friend bool operator==(const RemoteExtrapolationConfig&, const RemoteExtrapolationConfig&) = default;
};

// Twice the snapshot interval, computed in seconds and rounded to the nearest nanosecond.
engine::Duration max_extrapolation_time(engine::Duration snapshot_interval);

// Installs the networking layer's client plugins and the game's protocol; called once while the app is
// assembled, before it runs. `tick_duration` is the rules' (the fixed clock's step, which the rules set).
void configure_client(engine::App& app, engine::Duration tick_duration, engine::Duration snapshot_interval);

// Holds the predicted tick back until the layer has synchronised the client's input timeline.
bool client_input_timeline_synced(engine::OptionRes<engine::net::InputTimelineSync> sync);

}  // namespace zandrel_network

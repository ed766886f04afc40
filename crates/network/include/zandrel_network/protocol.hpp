// The game's protocol on top of the networking layer, shared by client and server: the join messages and
// their channel, and the 36 replicated components with their modes, prediction and interpolation.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "zandrel_world_data/movement.hpp"

namespace zandrel_network {

// Names the one game channel (reliable, ordered).
struct JoinChannel {};

struct ReplicatedComponent {
    std::string_view type_name;
    engine::net::ReplicationMode mode;
    bool predicted;
};
// In registration order; their function indices are 1 to 36, after the layer's role component.
extern const std::array<ReplicatedComponent, 36> replicated_components;

// Registers the join messages, JoinChannel and its sides on every transport of a client entity, and the
// replicated components. Expects the layer's protocol and the input protocol to be registered already.
void register_game_protocol(engine::App& app);

// Per axis start + (end − start) × t; t is not clamped, so beyond 1 it extrapolates.
zandrel_world_data::movement::WorldPosition interpolate_position(
    const zandrel_world_data::movement::WorldPosition& start,
    const zandrel_world_data::movement::WorldPosition& end, float t);

// The whole registration both ends share, as a registry: the layer's channels and messages, the input
// channel and message for PlayerInput, then register_game_protocol's.
engine::net::ProtocolRegistry game_protocol_registry();

}  // namespace zandrel_network

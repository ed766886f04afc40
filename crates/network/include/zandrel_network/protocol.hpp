// The game's protocol on top of the networking layer, shared by client and server: the join messages and
// their channel, and the replicated components of replicated_components.hpp.
#pragma once

#include "engine/ecs/fwd.hpp"
#include "engine/net/client.hpp"
#include "zandrel_network/replicated_components.hpp"

namespace zandrel_network {

// Names the one game channel (reliable, ordered).
struct JoinChannel {};

// Registers the join messages, JoinChannel and its sides on every transport of a client entity, and the
// replicated components. Expects the layer's protocol and the input protocol to be registered already.
void register_game_protocol(engine::App& app);

// The whole registration both ends share, as a registry: the layer's channels and messages, the input
// channel and message for PlayerInput, then register_game_protocol's.
engine::net::ProtocolRegistry game_protocol_registry();

}  // namespace zandrel_network

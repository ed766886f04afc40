// This client's per-tick input on its way to the server: the frame's input into the controlled
// character's input state each tick, the layer's record of it by tick, and the input message each frame.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/ecs/fwd.hpp"
#include "engine/net/replication_receive.hpp"
#include "engine/net/timeline.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_world_data/input.hpp"

namespace zandrel_network {

using PlayerInputState = engine::net::ActionState<zandrel_world_data::input::PlayerInput>;
using PlayerInputMarker = engine::net::InputMarker<zandrel_world_data::input::PlayerInput>;
using PlayerInputHistory = engine::net::InputHistory<zandrel_world_data::input::PlayerInput>;

// Ticks each input message repeats, so that a lost message costs nothing while the next one arrives.
// A minimum: a message carries the ticks of the last `input_redundancy` sends, however many ticks the
// frames between them ran.
inline constexpr std::uint32_t input_redundancy = 5;

// On a controlled entity: the end ticks of its last input messages, oldest first, at most
// `input_redundancy` of them.
struct PlayerInputSends {
    std::deque<std::uint32_t> ends;
};

// Every tick, rollback or not synchronised: the whole frame input into each controlled, marked entity.
void write_client_player_input(
    engine::Res<ClientPlayerInput> input,
    engine::Query<engine::Mut<PlayerInputState>, engine::With<engine::net::Controlled>,
                  engine::With<PlayerInputMarker>>
        states);

// The entity became ours: the layer captures its input, and the ten intents start at their defaults.
void enable_controlled_input(engine::Observed<engine::ComponentAdded<engine::net::Controlled>> controlled,
                             engine::Commands commands);

// Records each controlled entity's input state under the tick being simulated (the fixed clock's tick
// cut to 32 bits, as the packet header carries it).
void buffer_player_input(engine::World& world);

// Once per frame while the input timeline is synchronised: one message per connection with the ticks of
// its controlled entity since its fifth-last message (at least the last five), addressed to the server's
// entity.
void send_player_input(engine::World& world);

// The input timeline snapped: recorded inputs belong to ticks that no longer line up.
void drop_player_input_history(engine::World& world);

}  // namespace zandrel_network

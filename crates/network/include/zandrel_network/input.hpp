// The per-tick input message with the game's PlayerInput records (24 bytes each on the wire).
#pragma once

#include <optional>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/net/input_message.hpp"
#include "zandrel_world_data/input.hpp"

namespace zandrel_network {

using zandrel_world_data::input::PlayerInput;

inline constexpr std::size_t player_input_bytes = 24;

// One tick's entry: absent, same as the tick before, or a full input.
struct TickInput {
    engine::net::InputState::Kind kind = engine::net::InputState::Kind::Absent;
    PlayerInput input;  // only with Value
    friend bool operator==(const TickInput&, const TickInput&) = default;
};

engine::net::InputState to_wire(const TickInput& tick);
// A value record that is not a valid PlayerInput, or has bytes after it, is an invalid input record.
engine::Result<TickInput, engine::net::MessageError> from_wire(const engine::net::InputState& state);

// The states of one target's last ticks, ending at the newest: the first present tick is written in
// full, a later tick equal to the one before it as "same".
std::vector<engine::net::InputState> input_states(const std::vector<std::optional<PlayerInput>>& ticks);

engine::Result<engine::net::InputMessage, engine::net::MessageError> decode_player_input_message(
    engine::net::ByteSpan bytes);

}  // namespace zandrel_network

// One character's tick of the jump state machine: charging a jump, flight, blink or teleport, steering
// its target, confirming it, travelling and landing. The step system runs it per character.
#pragma once

#include <cstdint>
#include <optional>

#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/tile_coord.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::jump {

using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::jump::JumpState;

// Which of the four ability markers the character carries.
struct JumpAbilities {
    bool can_jump = false;
    bool can_fly = false;
    bool can_blink = false;
    bool can_teleport = false;
};

// The buttons of this tick: the jump button, the fly button (false without a FlyIntent) and the
// death-confirm button, which confirms the aim.
struct JumpButtons {
    bool jump = false;
    bool fly = false;
    bool confirm = false;
};

// The seed of a room move's landing choice: FNV-1a 64 constants folded over five whole words (the
// mover's tile, the target room, the flights so far), so a repeated flight lands elsewhere.
std::uint64_t flight_seed(TileCoord tile, TileCoord room, std::uint16_t flights);

// Advances one character by one tick (advance_jump calls it per visited character in query order).
// `occupied` is OccupiedTiles; `life` is null without a CharacterLifeState. Returns the landing tile
// when the character landed in this tick, for the JumpLanded message.
std::optional<TileCoord> advance_jump_one(const JumpRules& rules, float seconds_per_tick,
                                          const TileSet& occupied,
                                          zandrel_world_data::subworld::SubworldId subworld,
                                          const zandrel_world_data::input::MovementIntent& intent,
                                          JumpButtons buttons, JumpAbilities abilities,
                                          zandrel_world_data::movement::WorldPosition& position,
                                          zandrel_world_data::movement::MovementVelocity& velocity,
                                          zandrel_world_data::subworld::GridMover& mover, JumpState& state,
                                          const zandrel_world_data::life::CharacterLifeState* life);

}  // namespace zandrel_subzandrel::jump

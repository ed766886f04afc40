// The length of one Overworld tile step: whole ticks from the character's speed and the pace of both
// tiles, with the unused fraction of a tick carried into the next step so the average speed stays exact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "zandrel_subzandrel/tile_coord.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::movement {

using zandrel_world_data::input::MovementIntent;
using zandrel_world_data::jump::JumpState;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::mass::CharacterMass;
using zandrel_world_data::movement::MovementVelocity;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::portal::PortalState;
using zandrel_world_data::subworld::GridMover;
using zandrel_world_data::subworld::SubworldId;

// The only error of TileStepRules: the rate gives a walking step shorter than one tick or longer than a
// u16 of ticks.
struct TileStepConfigError {
    std::string_view text() const { return "a Subzandrel step must take at least one tick"; }
    std::string debug() const { return "TileStepConfigError"; }
    friend bool operator==(const TileStepConfigError&, const TileStepConfigError&) = default;
};

// Read-only resource, built from the tick rate.
struct TileStepRules {
    std::uint32_t ticks_per_second = 0;
    // A step between two open tiles for a character without a speed of its own: round(0.24 × rate), ≥ 1.
    std::uint16_t step_ticks = 1;

    // step_ticks = round(rate × 0.24) in single precision, halves away from zero; refused unless it lies
    // in 1..65535 (so rates below 3 are refused).
    static engine::Result<TileStepRules, TileStepConfigError> from_ticks_per_second(
        std::uint32_t ticks_per_second);

    // Starts a step to `target` whose tiles' paces add up to `pace_sum` (see world_map::step_pace_sum):
    // sets the target and ticks_left, and the carry when the character has a usable speed.
    void begin_paced_step(GridMover& mover, TileCoord target, const CharacterMass* mass,
                          std::uint32_t pace_sum) const;
    // A step between two open tiles (pace sum 2).
    void begin_step(GridMover& mover, TileCoord target, const CharacterMass* mass) const;

    friend bool operator==(const TileStepRules&, const TileStepRules&) = default;
};

// One character's tick of tile stepping (advance_tile_steps runs it for every visited character in
// query order). An Overworld character at rest, alive, with its jump and portal idle, begins a step when
// its intent points at an enterable tile that `reserved` (null when the resource is absent) does not
// hold; a character in mid-step steps on. The velocity is set so that integrating it for the step's
// remaining ticks lands on the target's centre; the position itself is not written. Absent optional
// components are null; characters of other subworlds and those mid-jump or in a portal are untouched.
void advance_tile_step(const TileStepRules& rules, float seconds_per_tick, const TileSet* reserved,
                       SubworldId subworld, const MovementIntent& intent, const WorldPosition& position,
                       MovementVelocity& velocity, GridMover& mover, const CharacterLifeState* life,
                       const JumpState* jump, const PortalState* portal, const CharacterMass* mass);

}  // namespace zandrel_subzandrel::movement

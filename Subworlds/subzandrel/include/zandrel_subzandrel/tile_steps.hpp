// The length of one Overworld tile step: whole ticks from the character's speed and the pace of both
// tiles, with the unused fraction of a tick carried into the next step so the average speed stays exact.
#pragma once

#include <cstdint>

#include "zandrel_subzandrel/tile_coord.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::movement {

using zandrel_world_data::mass::CharacterMass;
using zandrel_world_data::subworld::GridMover;

// Read-only resource, filled by the start-up from the tick rate.
struct TileStepRules {
    std::uint32_t ticks_per_second = 60;
    // A step between two open tiles for a character without a speed of its own: round(0.24 × rate), ≥ 1.
    std::uint16_t step_ticks = 14;

    // Starts a step to `target` whose tiles' paces add up to `pace_sum` (see world_map::step_pace_sum):
    // sets the target and ticks_left, and the carry when the character has a usable speed.
    void begin_paced_step(GridMover& mover, TileCoord target, const CharacterMass* mass,
                          std::uint32_t pace_sum) const;
    // A step between two open tiles (pace sum 2).
    void begin_step(GridMover& mover, TileCoord target, const CharacterMass* mass) const;

    friend bool operator==(const TileStepRules&, const TileStepRules&) = default;
};

}  // namespace zandrel_subzandrel::movement

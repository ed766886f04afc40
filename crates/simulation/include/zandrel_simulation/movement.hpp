// Free movement in metres: the length of one tick, the clamped direction every speed rule starts from,
// and the two systems that move characters and turn their bodies after the tick's velocity is known.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/movement.hpp"

namespace zandrel_simulation {

// A plain pair of single-precision numbers (metres, metres per second or a direction).
struct PlanarVector {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PlanarVector&, const PlanarVector&) = default;
};

// (0, 0) when a component is not finite; scaled down to length 1 when longer; otherwise unchanged, so a
// half-tilted stick keeps half speed.
PlanarVector clamped_direction(float x, float y);

// The only error of MovementStep: a tick rate of 0.
struct MovementConfigError {
    std::string_view text() const { return "simulation tick rate must be greater than zero"; }
    std::string debug() const { return "ZeroTickRate"; }
    friend bool operator==(const MovementConfigError&, const MovementConfigError&) = default;
};

// Resource: the length of one simulation tick in seconds, the only way time enters systems that work
// in seconds.
struct MovementStep {
    float seconds_per_tick = 0.0f;

    // 1 / rate in single precision (0.016666668 at 60 Hz).
    static engine::Result<MovementStep, MovementConfigError> from_ticks_per_second(
        std::uint32_t ticks_per_second);

    // One tick's travel: clamped direction × speed × seconds per tick, per component in that order.
    PlanarVector displacement(PlanarVector direction, float speed) const;
    // Clamped direction × speed × multiplier, per component in that order; no time involved.
    PlanarVector velocity(PlanarVector direction, float speed, float multiplier) const;

    friend bool operator==(const MovementStep&, const MovementStep&) = default;
};

// Adds one tick of velocity to every position. A zero velocity writes nothing, so standing characters
// keep their change marks and cause no replication traffic.
using MovingCharacters = engine::Query<const zandrel_world_data::movement::MovementVelocity&,
                                       engine::Mut<zandrel_world_data::movement::WorldPosition>>;
void integrate_movement(engine::Res<MovementStep> step, MovingCharacters movers);

// Brings MovementDirection (from the velocity, or from the intent for characters without one) and the
// body's left/right facing up to date; vertical movement and standing still keep the last facing.
using OrientingCharacters =
    engine::Query<const zandrel_world_data::input::MovementIntent&,
                  engine::Option<const zandrel_world_data::movement::MovementVelocity&>,
                  engine::Mut<zandrel_world_data::movement::MovementDirection>,
                  engine::Mut<zandrel_world_data::movement::BodyFacing>>;
void update_character_orientation(OrientingCharacters characters);

}  // namespace zandrel_simulation

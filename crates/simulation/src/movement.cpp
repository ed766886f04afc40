// Movement integration, body orientation and the tick length.
#include "zandrel_simulation/movement.hpp"
#include "engine/ecs/ecs.hpp"

#include <cmath>

namespace zandrel_simulation {

using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::movement::MovementDirection;
using zandrel_world_data::movement::WorldPosition;

// Turns movement directions into displacements, velocities and positions, and picks the side a
// body faces. A tick rate becomes a step length in seconds, which displacement and position
// integration multiply by; velocity leaves it out, so its result still has to be integrated.
// Directions go through one clamp that scales vectors longer than 1 down to unit length, keeps
// shorter ones and turns non-finite ones into zero. Orientation follows the velocity where a
// character has one and its intent otherwise.
PlanarVector clamped_direction(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    const float length_squared = x * x + y * y;
    if (length_squared > 1.0f) {
        const float length = std::sqrt(length_squared);
        return {x / length, y / length};
    }
    return {x, y};
}

engine::Result<MovementStep, MovementConfigError> MovementStep::from_ticks_per_second(
    std::uint32_t ticks_per_second) {
    // A zero rate would make the division below infinite, so it is refused; 50 ticks per second
    // gives a step of 0.02 s.
    if (ticks_per_second == 0) return engine::Err(MovementConfigError{});
    return MovementStep{1.0f / static_cast<float>(ticks_per_second)};
}

PlanarVector MovementStep::displacement(PlanarVector direction, float speed) const {
    const PlanarVector d = clamped_direction(direction.x, direction.y);
    return {d.x * speed * seconds_per_tick, d.y * speed * seconds_per_tick};
}

PlanarVector MovementStep::velocity(PlanarVector direction, float speed, float multiplier) const {
    const PlanarVector d = clamped_direction(direction.x, direction.y);
    return {d.x * speed * multiplier, d.y * speed * multiplier};
}

void integrate_movement(engine::Res<MovementStep> step, MovingCharacters movers) {
    const float t = step->seconds_per_tick;
    for (auto [velocity, position] : movers) {
        if (velocity.x == 0.0f && velocity.y == 0.0f) continue;
        // A NaN velocity is integrated on purpose: it compares unequal to 0 and reaches the position.
        WorldPosition& p = *position;
        p.x = velocity.x * t + p.x;
        p.y = velocity.y * t + p.y;
    }
}

void update_character_orientation(OrientingCharacters characters) {
    for (auto [intent, velocity, direction, facing] : characters) {
        PlanarVector d;
        if (velocity != nullptr) {
            // A zero, infinite or NaN velocity gives no usable reciprocal length: the direction is zero.
            const float inverse = 1.0f / std::sqrt(velocity->x * velocity->x + velocity->y * velocity->y);
            if (std::isfinite(inverse) && inverse > 0.0f) d = {velocity->x * inverse, velocity->y * inverse};
        } else {
            d = clamped_direction(intent.x, intent.y);
        }
        *direction = MovementDirection{d.x, d.y};
        if (!std::isfinite(d.x)) continue;
        // Only the horizontal sign counts: with d.x at zero, as in straight vertical movement, the
        // body keeps its last facing.
        if (d.x < 0.0f) {
            facing.set_if_different(BodyFacing::Left);
        } else if (d.x > 0.0f) {
            facing.set_if_different(BodyFacing::Right);
        }
    }
}

}  // namespace zandrel_simulation

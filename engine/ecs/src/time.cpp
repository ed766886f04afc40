// The virtual clock's speed, pause and clamp, and the fixed clock's step.
#include "engine/ecs/time.hpp"

#include "engine/core/numeric.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

bool VirtualTime::set_relative_speed(double speed) {
    if (!std::isfinite(speed) || speed < 0.0) return false;
    speed_ = speed;
    return true;
}

bool VirtualTime::set_max_delta(Duration max_delta) {
    // Zero is accepted and freezes the clock; a negative limit would break std::clamp, which needs
    // its lower bound not above its upper one.
    if (max_delta.count() < 0) return false;
    max_delta_ = max_delta;
    return true;
}

void VirtualTime::advance_with(Duration real_delta) {
    Duration d = std::clamp(real_delta, Duration{0}, max_delta_);
    if (paused_) {
        d = Duration{0};
    } else if (speed_ != 1.0) {
        // Speed applies after the clamp, so a speed of 2 can advance by twice max_delta_. A 3 ns
        // delta at speed 0.5 gives 1.5 and rounds to 2 ns.
        d = Duration{saturating_cast<std::int64_t>(
            round_half_away_from_zero(static_cast<double>(d.count()) * speed_))};
    }
    advance_by(d);
}

bool FixedTime::set_timestep(Duration timestep) {
    if (timestep.count() <= 0) return false;
    timestep_ = timestep;
    return true;
}

}  // namespace engine

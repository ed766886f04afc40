// Conversions from design units to tick units.
#include "zandrel_simulation/ticks.hpp"

#include <cmath>

#include "engine/core/numeric.hpp"

namespace zandrel_simulation {

// Turns design durations, percentages, angles and rates into tick counts, fractions and per-tick
// amounts. Durations become whole ticks of at least 1: at 60 ticks per second, 0.001 s is 0.06 and
// yields 1, while 2 s yields 120.
std::uint32_t seconds_to_ticks(float seconds, std::uint32_t ticks_per_second) {
    const float rate = static_cast<float>(ticks_per_second);
    const float product = seconds * rate;
    const float rounded = engine::round_half_away_from_zero(product);
    // "At least 1" also catches NaN, which compares false against everything.
    if (!(rounded >= 1.0f)) return 1;
    // Saturates because a plain cast of a float beyond the integer's range is undefined.
    return engine::saturating_cast<std::uint32_t>(rounded);
}

float percent_to_fraction(float percent) { return percent / 100.0f; }

float degrees_to_radians(float degrees) { return degrees * 0.017453292f; }

float degrees_per_second_to_radians_per_tick(float degrees_per_second, std::uint32_t ticks_per_second) {
    const float radians_per_second = degrees_per_second * 0.017453292f;
    // At 60 ticks per second, 180 degrees per second gives about 0.0524 radians.
    return radians_per_second / static_cast<float>(ticks_per_second);
}

float per_second_to_per_tick(float amount_per_second, std::uint32_t ticks_per_second) {
    return amount_per_second / static_cast<float>(ticks_per_second);
}

}  // namespace zandrel_simulation

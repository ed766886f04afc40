// The one way design values (seconds, percentages, degrees) become per-tick values. Client and server
// must agree bit for bit, so every step is single precision in a fixed order.
#pragma once

#include <cstdint>

namespace zandrel_simulation {

// round(seconds × rate), halves away from zero, at least 1, saturating at the u32 maximum.
std::uint32_t seconds_to_ticks(float seconds, std::uint32_t ticks_per_second);

// p / 100.
float percent_to_fraction(float percent);

// d × 0.017453292.
float degrees_to_radians(float degrees);

// d × 0.017453292 / R.
float degrees_per_second_to_radians_per_tick(float degrees_per_second, std::uint32_t ticks_per_second);

// a / R. (The exertion rules multiply by a reciprocal formed first instead; that is not the same float.)
float per_second_to_per_tick(float amount_per_second, std::uint32_t ticks_per_second);

}  // namespace zandrel_simulation

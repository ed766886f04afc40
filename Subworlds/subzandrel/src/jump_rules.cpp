// Reach tables, flight lengths and camera radii of the Overworld's charged moves.
#include "zandrel_subzandrel/jump_rules.hpp"

#include <algorithm>
#include <limits>

#include "engine/core/numeric.hpp"

namespace zandrel_subzandrel::jump {

namespace {

// Turns charge time into reach, and distance or reach into flight time and camera size.
// from_ticks_per_second derives the reach table and tick counts from one rate, and that rate is
// kept in the rules so later lookups agree with them. Lookups pick a table entry through reach_of
// and leave the arithmetic to Reach, whose two methods are inverses apart from rounding and the
// cap. The camera functions use no rules and start from one base radius.
constexpr CameraRadius BASE_RADIUS{11, 6};

// round(value), halves away from zero, held to 1..65535.
std::uint16_t ticks_from_f32(float value) {
    const auto ticks = engine::saturating_cast<std::uint16_t>(engine::round_half_away_from_zero(value));
    // At 4 ticks per second, 0.1 * 4 = 0.4 rounds to 0, and this floor makes it 1.
    return std::max<std::uint16_t>(ticks, 1);
}

}  // namespace

std::uint16_t Reach::radius_after(std::uint32_t ticks_per_second, std::uint32_t charge_ticks) const {
    std::uint64_t per_period = std::uint64_t{ticks_per_second} * period_seconds;
    // A rate or period of 0 would otherwise divide by zero below.
    if (per_period == 0) per_period = 1;
    const std::uint64_t units = std::uint64_t{charge_ticks} * units_per_period / per_period;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(max_units, units));
}

std::uint32_t Reach::ticks_to_reach(std::uint32_t ticks_per_second, std::uint16_t units) const {
    // Wrapping 64-bit product: only absurd periods can pass 2^64, and the answer is truncated anyway.
    const std::uint64_t numerator = std::uint64_t{ticks_per_second} * units * period_seconds;
    const std::uint64_t divisor = units_per_period == 0 ? 1 : units_per_period;
    // Rounds up where radius_after rounds down, so this is the first tick that shows the reach.
    // With 7 units per 1-second period at 60 ticks per second, one unit needs 60 / 7, so 9 ticks:
    // 9 * 7 / 60 is 1, while 8 * 7 / 60 is still 0. max_units is not consulted here.
    const std::uint64_t ticks = numerator / divisor + (numerator % divisor != 0 ? 1 : 0);
    return static_cast<std::uint32_t>(ticks);
}

JumpRules JumpRules::from_ticks_per_second(std::uint32_t ticks_per_second) {
    JumpRules rules;
    rules.ticks_per_second = ticks_per_second;
    const auto tiles = static_cast<std::size_t>(JumpKind::Tiles);
    const auto rooms = static_cast<std::size_t>(JumpKind::Rooms);
    const auto phy = static_cast<std::size_t>(AbilityClass::Phy);
    const auto magic = static_cast<std::size_t>(AbilityClass::Magic);
    rules.reach[tiles][phy] = Reach{1, 2, 21};
    rules.reach[tiles][magic] = Reach{1, 7, 55};
    rules.reach[rooms][phy] = Reach{6, 10, 10};
    rules.reach[rooms][magic] = Reach{6, 10, 20};
    const auto rate = static_cast<float>(ticks_per_second);
    rules.jump_ticks_per_tile = ticks_from_f32(0.1f * rate);
    rules.step_ticks = ticks_from_f32(rate * 0.24f);
    rules.repeat_ticks = static_cast<std::uint8_t>(std::min<std::uint16_t>(rules.jump_ticks_per_tile, 255));
    return rules;
}

const Reach& JumpRules::reach_of(AbilityClass ability, JumpKind kind) const {
    // The literal indices must match the enum values that from_ticks_per_second uses to fill the
    // table.
    return reach[kind == JumpKind::Rooms ? 1 : 0][ability == AbilityClass::Magic ? 1 : 0];
}

std::uint16_t JumpRules::radius_of(AbilityClass ability, JumpKind kind, std::uint32_t charge_ticks) const {
    return reach_of(ability, kind).radius_after(ticks_per_second, charge_ticks);
}

std::uint32_t JumpRules::ticks_to_reach(AbilityClass ability, JumpKind kind, std::uint16_t units) const {
    return reach_of(ability, kind).ticks_to_reach(ticks_per_second, units);
}

std::uint32_t JumpRules::fly_ticks(std::uint32_t distance_tiles) const {
    constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
    // Computes distance * step_ticks / 18 to the nearest tick; doubling lets the half be added as
    // a whole 18. With 14 step ticks, 50 tiles give (1400 + 18) / 36 = 39.
    const std::uint64_t doubled = std::min(std::uint64_t{distance_tiles} * 2 * step_ticks, max);
    const std::uint64_t rounded = std::min(doubled + 18, max);
    return static_cast<std::uint32_t>(rounded / 36);
}

CameraRadius camera_radius_for_jump(std::uint16_t reach_tiles) {
    return BASE_RADIUS.grown_to_y(engine::saturating_increment(reach_tiles));
}

CameraRadius camera_radius_for_fly(std::uint16_t reach_rooms) {
    // Multiplied in 32 bits and capped afterwards: 10 rooms give 11 * 13 = 143, while a huge reach
    // stops at 65535 instead of wrapping.
    const std::uint32_t height = std::uint32_t{engine::saturating_increment(reach_rooms)} * 13;
    return BASE_RADIUS.grown_to_y(static_cast<std::uint16_t>(std::min<std::uint32_t>(height, 65535)));
}

bool room_in_world(std::uint32_t x, std::uint32_t y) { return x < 100 && y < 100; }

}  // namespace zandrel_subzandrel::jump

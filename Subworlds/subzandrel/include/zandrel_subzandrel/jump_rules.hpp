// How far a charged jump, flight, blink or teleport reaches after so many charge ticks, how long a
// flight takes, and the camera radius that shows a whole reach. Built from the tick rate alone.
#pragma once

#include <array>
#include <cstdint>

#include "zandrel_world_data/jump.hpp"

namespace zandrel_subzandrel::jump {

using zandrel_world_data::jump::AbilityClass;
using zandrel_world_data::jump::CameraRadius;
using zandrel_world_data::jump::JumpKind;

// A growth law: `units_per_period` more units (tiles or rooms) every `period_seconds` of charging, up
// to `max_units`.
struct Reach {
    std::uint32_t period_seconds = 1;
    std::uint32_t units_per_period = 1;
    std::uint16_t max_units = 0;

    // Whole units reached after `charge_ticks` at `ticks_per_second` (a rate of 0 counts one tick as a
    // whole period).
    std::uint16_t radius_after(std::uint32_t ticks_per_second, std::uint32_t charge_ticks) const;
    // The charge ticks after which `units` are reached (rounded up, truncated to 32 bits).
    std::uint32_t ticks_to_reach(std::uint32_t ticks_per_second, std::uint16_t units) const;

    friend bool operator==(const Reach&, const Reach&) = default;
};

struct JumpRules {
    std::uint32_t ticks_per_second = 0;
    // Indexed [kind][class]: Tiles/Phy jump, Tiles/Magic blink, Rooms/Phy flight, Rooms/Magic teleport.
    std::array<std::array<Reach, 2>, 2> reach{};
    std::uint16_t jump_ticks_per_tile = 1;  // flight time per tile of a jump or blink
    std::uint16_t step_ticks = 1;           // a walking step; a flight takes 1/18 of it per tile
    std::uint8_t repeat_ticks = 1;          // delay before a held direction moves a charging target again

    static JumpRules from_ticks_per_second(std::uint32_t ticks_per_second);

    const Reach& reach_of(AbilityClass ability, JumpKind kind) const;
    std::uint16_t radius_of(AbilityClass ability, JumpKind kind, std::uint32_t charge_ticks) const;
    std::uint32_t ticks_to_reach(AbilityClass ability, JumpKind kind, std::uint16_t units) const;
    // Ticks of a flight over `distance_tiles`: distance × step_ticks / 18, rounded half up; 0 for no
    // distance (the caller raises it to at least 1).
    std::uint32_t fly_ticks(std::uint32_t distance_tiles) const;

    friend bool operator==(const JumpRules&, const JumpRules&) = default;
};

// The view while charging over tiles: one room's view (11, 6), grown to show `reach_tiles` above and
// below the character.
CameraRadius camera_radius_for_jump(std::uint16_t reach_tiles);
// The view while charging over rooms: 13 tiles of height per room of reach, the own room counted.
CameraRadius camera_radius_for_fly(std::uint16_t reach_rooms);
// Room coordinates (negative ones given as their bit pattern) inside the 100 × 100 grid.
bool room_in_world(std::uint32_t x, std::uint32_t y);

}  // namespace zandrel_subzandrel::jump

// Placement, ghost and exit tests of the portal journey, and the suction easing.
#include "zandrel_subzandrel/portal_rules.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "zandrel_subzandrel/landing.hpp"
#include "zandrel_subzandrel/map.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_subzandrel::portal {

namespace {

// Replicated tiles and rooms may hold any i32, so distances are taken in 64 bits.
std::int64_t manhattan(TileCoord a, TileCoord b) {
    return std::abs(std::int64_t{a.x} - b.x) + std::abs(std::int64_t{a.y} - b.y);
}

std::int32_t clamp_to_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool can_place_portal(TileCoord from, TileCoord target) {
    return target != from && manhattan(from, target) <= PLACE_REACH_TILES &&
           world_map::is_walkable(target.x, target.y);
}

bool can_look_at_room(TileCoord origin, TileCoord room) {
    return room.x >= 0 && room.x <= 99 && room.y >= 0 && room.y <= 99 &&
           manhattan(origin, room) <= GHOST_REACH_ROOMS;
}

bool can_exit_on(TileCoord room, TileCoord tile) {
    return map::room_of(tile) == room && world_map::is_walkable(tile.x, tile.y);
}

bool can_exit_on_free(TileCoord room, TileCoord tile, const TileSet& occupied) {
    return can_exit_on(room, tile) && !occupied.contains(tile);
}

TileCoord exit_start_tile(TileCoord room) {
    // A room far outside the grid has a centre beyond the i32 range; it is outside the world either way.
    const TileCoord centre{clamp_to_i32(23 * std::int64_t{room.x} + 11),
                           clamp_to_i32(13 * std::int64_t{room.y} + 6)};
    const auto open = jump::nearest_walkable(centre.x, centre.y);
    if (open && map::room_of(*open) == room) return *open;
    return centre;
}

std::uint16_t suction_ticks(const jump::JumpRules& rules) {
    const std::uint64_t ticks = std::uint64_t{rules.ticks_per_second} * 4;
    return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(ticks, 1, 65535));
}

float suction_share(std::uint16_t count, std::uint16_t total) {
    const float share =
        std::min(static_cast<float>(count) / static_cast<float>(std::max<std::uint16_t>(total, 1)), 1.0f);
    return share * share * share;
}

}  // namespace zandrel_subzandrel::portal

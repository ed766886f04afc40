// The tests and values of the portal journey that the rules and the portal and ghost displays share, so
// a display never offers a choice the rules would refuse.
#pragma once

#include <cstdint>

#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/tile_coord.hpp"

namespace zandrel_subzandrel::portal {

// Manhattan reach of a placement from the character's tile, and of a ghost from the portal's room.
inline constexpr std::int64_t PLACE_REACH_TILES = 4;
inline constexpr std::int64_t GHOST_REACH_ROOMS = 34;

// `target` is not `from`, lies within 4 tiles (Manhattan) of it and is walkable.
bool can_place_portal(TileCoord from, TileCoord target);
// `room` lies in the 100 × 100 room grid and within 34 rooms (Manhattan) of the portal's room.
bool can_look_at_room(TileCoord origin, TileCoord room);
// `tile` lies in `room` and is walkable.
bool can_exit_on(TileCoord room, TileCoord tile);
// can_exit_on, and no character holds the tile.
bool can_exit_on_free(TileCoord room, TileCoord tile, const TileSet& occupied);
// The first aim of the exit in a room: the walkable tile nearest the room's centre tile when it lies in
// the room, else the centre tile itself.
TileCoord exit_start_tile(TileCoord room);
// Ticks of being drawn into a portal: four seconds, held to 1..65535.
std::uint16_t suction_ticks(const jump::JumpRules& rules);
// Eased share (cubic ease-in) of the suction path covered after `count` of `total` ticks, 0 to 1.
float suction_share(std::uint16_t count, std::uint16_t total);

}  // namespace zandrel_subzandrel::portal

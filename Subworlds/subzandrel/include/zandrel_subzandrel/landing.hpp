// Where a move over rooms lands and where a character that falls out of a move ends up: pure choices
// over the world map, shared by the jump and portal rules.
#pragma once

#include <cstdint>
#include <optional>

#include "zandrel_subzandrel/tile_coord.hpp"

namespace zandrel_subzandrel::jump {

// One of the room's walkable tiles not in `avoid`, picked by the seed, so client and server holding the
// same state pick the same tile. Absent for a room outside 0..99 or one without such a tile.
std::optional<TileCoord> landing_tile_in_room_avoiding(std::uint32_t rx, std::uint32_t ry, std::uint64_t seed,
                                                       const TileSet& avoid);
// The same with nothing to avoid.
std::optional<TileCoord> landing_tile_in_room(std::uint32_t rx, std::uint32_t ry, std::uint64_t seed);

// The tile itself when walkable, else the first walkable tile ring by ring out to Manhattan distance 32
// (each ring from its west end to its east end, the northern tile of a column before the southern one);
// absent when there is none.
std::optional<TileCoord> nearest_walkable(std::int32_t x, std::int32_t y);

}  // namespace zandrel_subzandrel::jump

// Room arithmetic of the Overworld, the grass field the view grows around a room, and the process-wide
// test mode with its marker tile per room.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zandrel_subzandrel/tile_coord.hpp"

namespace zandrel_subzandrel {

// Tiles per room. A world is 100 × 100 rooms of this size.
struct RoomLayout {
    std::int32_t width = 23;
    std::int32_t height = 13;

    // The room holding a tile, by Euclidean division (floor division for the positive sizes a layout
    // has; a zero size is a programming error).
    TileCoord room_of(TileCoord tile) const;
    // 0 ≤ x < 100 × width and 0 ≤ y < 100 × height.
    bool in_world(TileCoord tile) const;
};

namespace map {

inline constexpr RoomLayout OVERWORLD_LAYOUT{23, 13};
inline constexpr std::int32_t MAX_GRASS_MARGIN = 16;

// 0 bare, 1 to 6 grass of increasing height, 7 understory (a tree, or outside the world).
using GrassStage = std::uint8_t;

// (floor(x / 23), floor(y / 13)).
TileCoord room_of(TileCoord tile);
// 0 ≤ x < 2300 and 0 ≤ y < 1300.
bool in_world(TileCoord tile);

// The grass stages of a room's 23 × 13 tiles, row by row from its top-left tile.
std::vector<GrassStage> room_grass(std::uint32_t rx, std::uint32_t ry);
// The same for the room widened by `margin` tiles on every side (clamped to 0..16):
// (23 + 2m) × (13 + 2m) entries, the first for tile (rx × 23 − m, ry × 13 − m). Stages follow from the
// chessboard distance to the nearest tree or the world's edge, looking at most 16 tiles beyond the room.
std::vector<GrassStage> room_grass_around(std::uint32_t rx, std::uint32_t ry, std::int32_t margin);

// The test-mode flag: set once at start-up before any system runs, read afterwards.
void set_test_mode(bool on);
bool test_mode();
// ZANDREL_TEST_MODE trimmed and lower-cased: "true"/"1" on, "false"/"0" off; absent when unset, not
// valid UTF-8 or anything else. The start-up treats absent as off.
std::optional<bool> test_mode_from_env();
// The same reading of a raw value (none: unset).
std::optional<bool> test_mode_from_text(const std::optional<std::string>& raw);

// The one walkable tile of a room that the view marks in test mode, picked by a hash of the room so it
// stays put; absent when test mode is off or the room has no walkable tile. Never (1161, 41).
std::optional<TileCoord> debug_dot_tile(std::uint32_t rx, std::uint32_t ry);

}  // namespace map
}  // namespace zandrel_subzandrel

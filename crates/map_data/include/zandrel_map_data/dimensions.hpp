// Sizes of the Overworld and the layout of the built world map table: where each tile's ground and
// object codes sit. Everything that reads or writes the table goes through tile_index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zandrel_map_data::dimensions {

inline constexpr std::int32_t ROOM_WIDTH = 23;
inline constexpr std::int32_t ROOM_HEIGHT = 13;
inline constexpr std::int32_t ROOMS_X = 100;
inline constexpr std::int32_t ROOMS_Y = 100;
inline constexpr std::int32_t WORLD_WIDTH = ROOM_WIDTH * ROOMS_X;
inline constexpr std::int32_t WORLD_HEIGHT = ROOM_HEIGHT * ROOMS_Y;
inline constexpr std::uint32_t TILES_PER_ROOM = ROOM_WIDTH * ROOM_HEIGHT;
inline constexpr std::uint32_t TILE_COUNT = TILES_PER_ROOM * ROOMS_X * ROOMS_Y;

// The table is two layers of one byte per tile: all ground codes first, then all object codes.
inline constexpr std::size_t GROUND_LAYER_OFFSET = 0;
inline constexpr std::size_t OBJECT_LAYER_OFFSET = TILE_COUNT;
inline constexpr std::size_t TABLE_BYTES = 2 * std::size_t{TILE_COUNT};

// Position of a tile in each layer: rooms in ascending room index (row of rooms × 100 + column), and
// inside a room row by row, so one room's 299 tiles are contiguous. Absent outside the world.
constexpr std::optional<std::uint32_t> tile_index(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= WORLD_WIDTH || y >= WORLD_HEIGHT) return std::nullopt;
    const auto rx = static_cast<std::uint32_t>(x / ROOM_WIDTH);
    const auto ry = static_cast<std::uint32_t>(y / ROOM_HEIGHT);
    const auto lx = static_cast<std::uint32_t>(x % ROOM_WIDTH);
    const auto ly = static_cast<std::uint32_t>(y % ROOM_HEIGHT);
    return (ry * ROOMS_X + rx) * TILES_PER_ROOM + ly * ROOM_WIDTH + lx;
}

}  // namespace zandrel_map_data::dimensions

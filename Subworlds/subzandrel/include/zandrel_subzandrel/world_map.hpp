// Read-only questions about single tiles of the Overworld (walkable, enterable, tree, pace, ground,
// object) and the link between tiles and world positions. Pure: they read only the world map table.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <string_view>

#include "zandrel_subzandrel/tile_coord.hpp"

namespace zandrel_subzandrel::world_map {

inline constexpr std::uint8_t GROUND_GRASS = 0;
inline constexpr std::uint8_t GROUND_WATER = 1;
inline constexpr std::uint8_t OBJECT_NONE = 0;
inline constexpr std::uint8_t OBJECT_TREE = 1;

// What a ground code stands for, as the standard ground legend names it.
struct GroundKind {
    std::string_view name;
    bool walkable = false;
    friend constexpr bool operator==(const GroundKind&, const GroundKind&) = default;
};

// Inside the world, on walkable ground, with nothing standing on it.
bool is_walkable(std::int32_t x, std::int32_t y);
// Inside the world, on walkable ground, with nothing or a tree on it: trees slow a step but allow it.
bool is_enterable(std::int32_t x, std::int32_t y);
// A tree stands on the tile; every tile outside the world counts as one.
bool is_tree(std::int32_t x, std::int32_t y);
// 4 on a tree, 1 everywhere else (outside the world too).
std::uint32_t pace_at(std::int32_t x, std::int32_t y);
// The pace of both tiles of a step added: 2, 5 or 8.
std::uint32_t step_pace_sum(TileCoord from, TileCoord to);
// Absent outside the world (and for a code the standard legend does not know).
std::optional<GroundKind> ground_at(std::int32_t x, std::int32_t y);
// The asset key of the object on the tile; absent for none, outside the world or an unknown code.
std::optional<std::string_view> object_at(std::int32_t x, std::int32_t y);

// The world position (metres) of a tile's centre: the world's tiles start 100 m from the origin.
glm::vec2 tile_center(TileCoord tile);
// The tile under a world position; saturates at the i32 limits, NaN gives 0.
TileCoord tile_of_position(glm::vec2 position);

}  // namespace zandrel_subzandrel::world_map

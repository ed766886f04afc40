// The room template that places the built world map's trees, and the table it yields. Header-only
// because the map generator that runs at build time uses it before the library exists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "zandrel_map_data/dimensions.hpp"

namespace zandrel_subzandrel::stamp {

// True where the built map has a tree: a ring of trees around every room with diagonally cut corners,
// a three-tile gap in the top and bottom rows and open side rows as doors between rooms, except where
// the door would lead out of the world. Outside the world everything counts as tree.
constexpr bool stamp_is_tree(std::uint32_t x, std::uint32_t y) {
    namespace dim = zandrel_map_data::dimensions;
    constexpr auto width = static_cast<std::uint32_t>(dim::WORLD_WIDTH);
    constexpr auto height = static_cast<std::uint32_t>(dim::WORLD_HEIGHT);
    constexpr auto room_w = static_cast<std::uint32_t>(dim::ROOM_WIDTH);
    constexpr auto room_h = static_cast<std::uint32_t>(dim::ROOM_HEIGHT);
    if (x >= width || y >= height) return true;
    const std::uint32_t lx = x % room_w;
    const std::uint32_t ly = y % room_h;
    const std::uint32_t d = std::min(ly, room_h - 1 - ly);
    if (d == 0) {
        if (lx < 10 || lx > 12) return true;
        const bool neighbour_beyond = ly == 0 ? y >= room_h : y < height - room_h;
        return !neighbour_beyond;
    }
    if (d <= 4) return lx < 6 - d || lx > 16 + d;
    return (x < room_w && lx <= 1) || (x >= width - room_w && lx >= room_w - 2);
}

// Writes the built world map into a table: grass everywhere, a tree (object code 1) wherever the
// template has one.
inline void fill_table(std::span<std::uint8_t, zandrel_map_data::dimensions::TABLE_BYTES> table) {
    namespace dim = zandrel_map_data::dimensions;
    std::fill(table.begin(), table.end(), std::uint8_t{0});
    // Walks the tiles in table order, so the object layer is written front to back.
    std::uint8_t* object = table.data() + dim::OBJECT_LAYER_OFFSET;
    for (std::int32_t ry = 0; ry < dim::ROOMS_Y; ++ry) {
        for (std::int32_t rx = 0; rx < dim::ROOMS_X; ++rx) {
            for (std::int32_t ly = 0; ly < dim::ROOM_HEIGHT; ++ly) {
                for (std::int32_t lx = 0; lx < dim::ROOM_WIDTH; ++lx) {
                    const auto x = static_cast<std::uint32_t>(rx * dim::ROOM_WIDTH + lx);
                    const auto y = static_cast<std::uint32_t>(ry * dim::ROOM_HEIGHT + ly);
                    *object++ = stamp_is_tree(x, y) ? 1 : 0;
                }
            }
        }
    }
}

}  // namespace zandrel_subzandrel::stamp

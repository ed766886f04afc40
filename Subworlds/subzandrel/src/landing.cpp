// Landing choice in a room and the nearest walkable tile.
#include "zandrel_subzandrel/landing.hpp"

#include <array>
#include <cstdlib>
#include <limits>

#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_subzandrel::jump {

namespace {

namespace dim = zandrel_map_data::dimensions;

// Walkability at 64-bit coordinates: anything beyond the i32 range is far outside the world.
bool walkable_at(std::int64_t x, std::int64_t y) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    if (x < lo || x > hi || y < lo || y > hi) return false;
    return world_map::is_walkable(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

}  // namespace

std::optional<TileCoord> landing_tile_in_room_avoiding(std::uint32_t rx, std::uint32_t ry, std::uint64_t seed,
                                                       const TileSet& avoid) {
    // Checked before the coordinates are cast and multiplied, and it returns the same empty result
    // as a room with no free tile.
    if (rx >= static_cast<std::uint32_t>(dim::ROOMS_X) || ry >= static_cast<std::uint32_t>(dim::ROOMS_Y)) {
        return std::nullopt;
    }
    std::array<TileCoord, dim::TILES_PER_ROOM> candidates;
    std::size_t count = 0;
    // The row-by-row order fixes each candidate's index, so changing it would change which tile a
    // given seed picks.
    for (std::int32_t dy = 0; dy < dim::ROOM_HEIGHT; ++dy) {
        for (std::int32_t dx = 0; dx < dim::ROOM_WIDTH; ++dx) {
            const TileCoord tile{static_cast<std::int32_t>(rx) * dim::ROOM_WIDTH + dx,
                                 static_cast<std::int32_t>(ry) * dim::ROOM_HEIGHT + dy};
            if (world_map::is_walkable(tile.x, tile.y) && !avoid.contains(tile)) candidates[count++] = tile;
        }
    }
    if (count == 0) return std::nullopt;
    // The shift keeps the upper 31 bits of the wrapped product, which depend on more of the seed
    // than the low bits do. With 7 candidates, a pick of 100 selects index 2.
    const std::uint64_t pick = (seed * 0x9e3779b97f4a7c15ULL) >> 33;
    return candidates[pick % count];
}

std::optional<TileCoord> landing_tile_in_room(std::uint32_t rx, std::uint32_t ry, std::uint64_t seed) {
    static const TileSet nothing;
    return landing_tile_in_room_avoiding(rx, ry, seed, nothing);
}

std::optional<TileCoord> nearest_walkable(std::int32_t x, std::int32_t y) {
    if (world_map::is_walkable(x, y)) return TileCoord{x, y};
    // Searches diamonds of growing Manhattan distance, so the first hit is a nearest one. Ties go
    // to the smaller x, then the smaller y: ring 1 tries (x-1, y), (x, y-1), (x, y+1), (x+1, y).
    // The full search covers 2112 tiles besides the start.
    for (std::int64_t i = 1; i <= 32; ++i) {
        for (std::int64_t j = -i; j <= i; ++j) {
            const std::int64_t k = i - std::abs(j);
            const std::int64_t cx = std::int64_t{x} + j;
            if (walkable_at(cx, std::int64_t{y} - k)) {
                return TileCoord{static_cast<std::int32_t>(cx),
                                 static_cast<std::int32_t>(std::int64_t{y} - k)};
            }
            // At the two ends of a ring k is 0 and both rows coincide, so the second test is
            // skipped.
            if (k > 0 && walkable_at(cx, std::int64_t{y} + k)) {
                return TileCoord{static_cast<std::int32_t>(cx),
                                 static_cast<std::int32_t>(std::int64_t{y} + k)};
            }
        }
    }
    // Nothing walkable within 32 steps; the caller has to supply its own fallback.
    return std::nullopt;
}

}  // namespace zandrel_subzandrel::jump

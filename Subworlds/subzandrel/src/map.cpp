// Room arithmetic, the grass field around a room, and the test mode with its marker tiles.
#include "zandrel_subzandrel/map.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <string_view>

#include "engine/core/fatal.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_subzandrel/world_map.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace zandrel_subzandrel {

namespace {

namespace dim = zandrel_map_data::dimensions;

std::int32_t clamp_to_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Quotient of the Euclidean division: the remainder is never negative.
std::int32_t div_euclid(std::int32_t a, std::int32_t b) {
    if (b == 0) engine::fatal("RoomLayout with a room size of 0");
    const std::int64_t n = a;
    const std::int64_t d = b;
    std::int64_t q = n / d;
    if (n % d < 0) q += d > 0 ? -1 : 1;
    return clamp_to_i32(q);  // only INT32_MIN / -1 leaves the range
}

std::atomic<bool> test_mode_flag{false};

}  // namespace

TileCoord RoomLayout::room_of(TileCoord tile) const {
    return {div_euclid(tile.x, width), div_euclid(tile.y, height)};
}

bool RoomLayout::in_world(TileCoord tile) const {
    return tile.x >= 0 && tile.y >= 0 && std::int64_t{tile.x} < std::int64_t{dim::ROOMS_X} * width &&
           std::int64_t{tile.y} < std::int64_t{dim::ROOMS_Y} * height;
}

namespace map {

TileCoord room_of(TileCoord tile) { return OVERWORLD_LAYOUT.room_of(tile); }

bool in_world(TileCoord tile) { return OVERWORLD_LAYOUT.in_world(tile); }

std::vector<GrassStage> room_grass(std::uint32_t rx, std::uint32_t ry) {
    return room_grass_around(rx, ry, 0);
}

std::vector<GrassStage> room_grass_around(std::uint32_t rx, std::uint32_t ry, std::int32_t margin) {
    constexpr int reach = MAX_GRASS_MARGIN;
    constexpr int cols = dim::ROOM_WIDTH + 2 * reach;   // 55
    constexpr int rows = dim::ROOM_HEIGHT + 2 * reach;  // 45
    constexpr std::uint8_t far = reach + 1;
    // The window's cells inside a border of one cell on every side that holds `far`: every cell has its
    // eight neighbours, and the border never lowers a distance.
    std::array<std::array<std::uint8_t, cols + 2>, rows + 2> dist;
    for (auto& row : dist) row.fill(far);

    // Trees straight from the table, a row of the window at a time; outside the world counts as tree.
    const world_map::Table table = world_map::table();
    const std::int64_t x0 = std::int64_t{rx} * dim::ROOM_WIDTH - reach;
    const std::int64_t y0 = std::int64_t{ry} * dim::ROOM_HEIGHT - reach;
    for (int r = 0; r < rows; ++r) {
        const std::int64_t y = y0 + r;
        for (int c = 0; c < cols; ++c) {
            const std::int64_t x = x0 + c;
            bool tree = true;
            if (x >= 0 && y >= 0 && x < dim::WORLD_WIDTH && y < dim::WORLD_HEIGHT) {
                const auto index =
                    dim::tile_index(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
                tree = table[dim::OBJECT_LAYER_OFFSET + *index] == world_map::OBJECT_TREE;
            }
            dist[r + 1][c + 1] = tree ? std::uint8_t{0} : far;
        }
    }

    // Chamfer transform with weight 1 on all eight neighbours: chessboard distance to the nearest tree.
    const auto nearer = [](std::uint8_t d, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t e) {
        return std::min({d, static_cast<std::uint8_t>(a + 1), static_cast<std::uint8_t>(b + 1),
                         static_cast<std::uint8_t>(c + 1), static_cast<std::uint8_t>(e + 1)});
    };
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c)
            dist[r][c] =
                nearer(dist[r][c], dist[r - 1][c - 1], dist[r - 1][c], dist[r - 1][c + 1], dist[r][c - 1]);
    }
    for (int r = rows; r >= 1; --r) {
        for (int c = cols; c >= 1; --c)
            dist[r][c] =
                nearer(dist[r][c], dist[r + 1][c + 1], dist[r + 1][c], dist[r + 1][c - 1], dist[r][c + 1]);
    }

    const int m = std::clamp(margin, 0, reach);
    std::vector<GrassStage> field;
    field.reserve(static_cast<std::size_t>(dim::ROOM_WIDTH + 2 * m) *
                  static_cast<std::size_t>(dim::ROOM_HEIGHT + 2 * m));
    for (int r = reach - m; r < reach + dim::ROOM_HEIGHT + m; ++r) {
        for (int c = reach - m; c < reach + dim::ROOM_WIDTH + m; ++c) {
            const int d = dist[r + 1][c + 1];
            field.push_back(d == 0 ? 7
                                   : static_cast<GrassStage>(std::min(6, (std::max(7 - d, 0) * 6 + 3) / 6)));
        }
    }
    return field;
}

void set_test_mode(bool on) { test_mode_flag.store(on, std::memory_order_relaxed); }

bool test_mode() { return test_mode_flag.load(std::memory_order_relaxed); }

std::optional<TileCoord> debug_dot_tile(std::uint32_t rx, std::uint32_t ry) {
    if (!test_mode()) return std::nullopt;
    constexpr TileCoord never_marked{1161, 41};
    // At most one room's tiles; a room outside the world has none and yields no candidate.
    std::array<TileCoord, dim::TILES_PER_ROOM> candidates;
    std::size_t count = 0;
    if (rx < static_cast<std::uint32_t>(dim::ROOMS_X) && ry < static_cast<std::uint32_t>(dim::ROOMS_Y)) {
        for (std::int32_t dy = 0; dy < dim::ROOM_HEIGHT; ++dy) {
            for (std::int32_t dx = 0; dx < dim::ROOM_WIDTH; ++dx) {
                const TileCoord tile{static_cast<std::int32_t>(rx) * dim::ROOM_WIDTH + dx,
                                     static_cast<std::int32_t>(ry) * dim::ROOM_HEIGHT + dy};
                if (world_map::is_walkable(tile.x, tile.y) && tile != never_marked)
                    candidates[count++] = tile;
            }
        }
    }
    if (count == 0) return std::nullopt;
    std::uint64_t h = (std::uint64_t{rx} ^ 0xcbf29ce484222325ULL) * 0x100000001b3ULL;
    h = (h ^ std::uint64_t{ry}) * 0x22bfeb334b90d7afULL;
    h >>= 33;
    return candidates[h % count];
}

}  // namespace map
}  // namespace zandrel_subzandrel

// Tile index of the built world map: fixed positions, the world's edges, and that every tile of the
// world owns exactly one byte of each layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "zandrel_map_data/dimensions.hpp"

namespace {

using zandrel_map_data::dimensions::TILE_COUNT;
using zandrel_map_data::dimensions::tile_index;

TEST(TileIndex, StoresRoomByRoomAndRowByRow) {
    struct Case {
        std::int32_t x, y;
        std::optional<std::uint32_t> index;
    };
    const Case cases[] = {
        {0, 0, 0},
        {22, 0, 22},
        {0, 1, 23},
        {22, 12, 298},
        {23, 0, 299},     // first tile of room (1, 0)
        {0, 13, 29'900},  // first tile of room (0, 1)
        {2299, 1299, 2'989'999},
        {2300, 0, std::nullopt},
        {0, 1300, std::nullopt},
        {-1, 5, std::nullopt},
        {5, -1, std::nullopt},
        {INT32_MIN, INT32_MAX, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tile_index(c.x, c.y), c.index) << "tile (" << c.x << ", " << c.y << ")";
}

TEST(TileIndex, EveryWorldTileHasItsOwnIndex) {
    std::vector<bool> seen(TILE_COUNT, false);
    for (std::int32_t y = 0; y < 1300; ++y) {
        for (std::int32_t x = 0; x < 2300; ++x) {
            const auto index = tile_index(x, y);
            ASSERT_TRUE(index.has_value()) << x << ", " << y;
            ASSERT_LT(*index, TILE_COUNT);
            ASSERT_FALSE(seen[*index]) << "index " << *index << " given twice, again to " << x << ", " << y;
            seen[*index] = true;
        }
    }
}

}  // namespace

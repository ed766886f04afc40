// The embedded world map table: its content follows the room template tile by tile, and the map hash
// is the documented function of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_subzandrel/stamp.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace {

namespace dim = zandrel_map_data::dimensions;
using zandrel_subzandrel::stamp::stamp_is_tree;

TEST(Stamp, PlacesTreesByTheRoomTemplate) {
    struct Case {
        std::uint32_t x, y;
        bool tree;
    };
    const Case cases[] = {
        {11, 0, true},    // top gap closed at the world's edge
        {11, 13, false},  // top gap of room (0, 1) opens towards room (0, 0)
        {11, 12, false},  // bottom gap of room (0, 0)
        {9, 13, true},    // next to the gap
        {13, 13, true},
        {11, 1299, true},   // bottom gap closed at the world's edge
        {11, 1287, false},  // top gap of the last room row is open
        {0, 6, true},       // west door closed at the world's edge
        {1, 5, true},
        {2, 6, false},
        {23, 6, false},  // door between rooms (0, 0) and (1, 0)
        {22, 7, false},
        {2299, 6, true},  // east door closed at the world's edge
        {2298, 6, true},
        {2297, 6, false},
        {5, 1, false},  // diagonal corners: 5 trees in the row
                        // after the edge row
        {4, 1, true},
        {17, 1, false},
        {18, 1, true},
        {1, 4, true},
        {2, 4, false},
        {20, 8, false},
        {21, 8, true},
        {2300, 6, true},  // outside the world
        {6, 1300, true},
        {0xFFFFFFFFu, 6, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stamp_is_tree(c.x, c.y), c.tree) << "tile (" << c.x << ", " << c.y << ")";
}

TEST(BuiltInTable, HoldsGrassEverywhereAndTheTemplateTrees) {
    const auto table = zandrel_subzandrel::world_map::built_in_table();
    std::uint64_t trees = 0;
    for (std::int32_t y = 0; y < dim::WORLD_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < dim::WORLD_WIDTH; ++x) {
            const auto index = *dim::tile_index(x, y);
            ASSERT_EQ(table[dim::GROUND_LAYER_OFFSET + index], 0) << x << ", " << y;
            const std::uint8_t object = table[dim::OBJECT_LAYER_OFFSET + index];
            const bool tree = stamp_is_tree(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            ASSERT_EQ(object, tree ? 1 : 0) << x << ", " << y;
            trees += object;
        }
    }
    EXPECT_EQ(trees, 961'800u);
}

TEST(MapHash, IsFnv1a64OfTheTable) {
    using zandrel_subzandrel::world_map::table_hash;
    // Published FNV-1a 64 vectors, so a server computing the standard function gets the same value.
    const auto bytes = [](std::string_view text) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    EXPECT_EQ(table_hash(bytes("")), 0xcbf29ce484222325ULL);
    EXPECT_EQ(table_hash(bytes("a")), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(table_hash(bytes("foobar")), 0x85944171f73967e8ULL);

    if (zandrel_subzandrel::world_map::MAP_HASH_OVERRIDDEN)
        GTEST_SKIP() << "map hash set by the build option";
    EXPECT_EQ(zandrel_subzandrel::world_map::MAP_HASH,
              table_hash(zandrel_subzandrel::world_map::built_in_table()));
}

}  // namespace

// Landing choice in a room and the search for the nearest walkable tile.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "table_fixture.hpp"
#include "zandrel_subzandrel/landing.hpp"

namespace {

namespace jump = zandrel_subzandrel::jump;
using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::TileSet;
using zandrel_subzandrel::testing::EditedMap;

TEST(LandingTile, PicksAWalkableTileOfTheRoomBySeed) {
    struct Case {
        std::uint32_t rx, ry;
        std::uint64_t seed;
        std::optional<TileCoord> tile;
    };
    // Expected tiles index the room's walkable tiles (row by row) by (seed × 0x9e3779b97f4a7c15) >> 33.
    const Case cases[] = {
        {50, 50, 0, TileCoord{1160, 650}},  // the first candidate: the open top gap
        {50, 50, 1, TileCoord{1165, 652}},
        {0, 0, 12345678901234567ULL, TileCoord{20, 8}},
        {99, 99, UINT64_MAX, TileCoord{2286, 1288}},
        {100, 0, 0, std::nullopt},
        {0, 100, 0, std::nullopt},
        {UINT32_MAX, UINT32_MAX, 7, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jump::landing_tile_in_room(c.rx, c.ry, c.seed), c.tile)
            << c.rx << ", " << c.ry << " seed " << c.seed;
    }
}

TEST(LandingTile, AvoidsTheGivenTilesAndFailsInAFullRoom) {
    EditedMap map;
    map.flood_room(50, 50);
    map.set(1160, 655, 0, 0);
    map.set(1170, 655, 0, 0);
    TileSet avoid{{1160, 655}};
    for (std::uint64_t seed : {0ULL, 1ULL, 99ULL}) {
        EXPECT_EQ(jump::landing_tile_in_room_avoiding(50, 50, seed, avoid), (TileCoord{1170, 655})) << seed;
    }
    avoid.insert({1170, 655});
    EXPECT_EQ(jump::landing_tile_in_room_avoiding(50, 50, 0, avoid), std::nullopt);
    EXPECT_TRUE(jump::landing_tile_in_room(50, 50, 0).has_value());
}

TEST(NearestWalkable, SearchesRingsWestToEastNorthBeforeSouth) {
    EditedMap map;
    const TileCoord centre{1161, 656};  // open ground in the middle of room (50, 50)
    EXPECT_EQ(jump::nearest_walkable(centre.x, centre.y), centre);

    // Block the centre, then each winner in turn: the next one in ring order takes over.
    const TileCoord order[] = {{1160, 656}, {1161, 655}, {1161, 657}, {1162, 656}, {1159, 656}, {1160, 655}};
    map.set(centre.x, centre.y, 0, 1);
    for (const TileCoord& expected : order) {
        EXPECT_EQ(jump::nearest_walkable(centre.x, centre.y), expected);
        map.set(expected.x, expected.y, 0, 1);
    }
}

TEST(NearestWalkable, LooksAtMostThirtyTwoTilesAway) {
    EditedMap map;
    const TileCoord centre{1161, 656};
    for (std::int32_t y = centre.y - 40; y <= centre.y + 40; ++y) {
        for (std::int32_t x = centre.x - 40; x <= centre.x + 40; ++x) map.set(x, y, 1, 0);
    }
    EXPECT_EQ(jump::nearest_walkable(centre.x, centre.y), std::nullopt);
    map.set(centre.x + 20, centre.y - 13, 0, 0);  // Manhattan distance 33
    EXPECT_EQ(jump::nearest_walkable(centre.x, centre.y), std::nullopt);
    map.set(centre.x - 12, centre.y + 20, 0, 0);  // Manhattan distance 32
    EXPECT_EQ(jump::nearest_walkable(centre.x, centre.y), (TileCoord{centre.x - 12, centre.y + 20}));
}

TEST(NearestWalkable, FindsTheWorldFromFarOutsideWithoutOverflow) {
    EXPECT_EQ(jump::nearest_walkable(-3, 6), (TileCoord{2, 6}));  // through the closed west door's trees
    EXPECT_EQ(jump::nearest_walkable(INT32_MAX, INT32_MIN), std::nullopt);
    EXPECT_EQ(jump::nearest_walkable(INT32_MIN, INT32_MAX), std::nullopt);
}

}  // namespace

// The portal placement, ghost and exit tests the rules and the displays share, and the suction easing.
#include <gtest/gtest.h>

#include <cstdint>

#include "table_fixture.hpp"
#include "zandrel_subzandrel/portal_rules.hpp"

namespace {

namespace portal = zandrel_subzandrel::portal;
using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::TileSet;

TEST(PortalPlacement, WithinFourTilesOnAnOpenTileOtherThanOwn) {
    const TileCoord from{1161, 656};
    struct Case {
        TileCoord target;
        bool ok;
    };
    const Case cases[] = {
        {{1161, 656}, false},       // own tile
        {{1163, 654}, true},        // distance 4
        {{1165, 656}, true},        // distance 4 in a line
        {{1166, 656}, false},       // distance 5
        {{1163, 653}, false},       // distance 5
        {{INT32_MIN, 656}, false},  // far away, no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(portal::can_place_portal(from, c.target), c.ok) << c.target.x << ", " << c.target.y;
    // (1150, 650) is the corner tree of room (50, 50), within reach but not open.
    EXPECT_FALSE(portal::can_place_portal({1152, 652}, {1150, 650}));
    EXPECT_FALSE(portal::can_place_portal({INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}));
}

TEST(GhostRooms, InTheGridAndWithinThirtyFourRooms) {
    struct Case {
        TileCoord origin, room;
        bool ok;
    };
    const Case cases[] = {
        {{50, 50}, {84, 50}, true},
        {{50, 50}, {85, 50}, false},
        {{50, 50}, {67, 33}, true},
        {{0, 0}, {-1, 0}, false},
        {{99, 99}, {100, 99}, false},
        {{99, 99}, {99, 99}, true},
        {{INT32_MIN, INT32_MIN}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portal::can_look_at_room(c.origin, c.room), c.ok) << c.room.x << ", " << c.room.y;
    }
}

TEST(PortalExit, OpenTileOfTheRoomThatNobodyHolds) {
    const TileCoord room{50, 50};
    EXPECT_TRUE(portal::can_exit_on(room, {1161, 656}));
    EXPECT_FALSE(portal::can_exit_on(room, {1161, 663}));   // first row of room (50, 51)
    EXPECT_FALSE(portal::can_exit_on(room, {1150, 650}));   // a tree
    EXPECT_FALSE(portal::can_exit_on({-1, -1}, {-1, -1}));  // outside the world

    const TileSet occupied{{1161, 656}};
    EXPECT_FALSE(portal::can_exit_on_free(room, {1161, 656}, occupied));
    EXPECT_TRUE(portal::can_exit_on_free(room, {1162, 656}, occupied));
}

TEST(PortalExit, StartsAtTheOpenTileNearestTheRoomCentre) {
    EXPECT_EQ(portal::exit_start_tile({50, 50}), (TileCoord{1161, 656}));

    zandrel_subzandrel::testing::EditedMap map;
    map.set(1161, 656, 1, 0);
    EXPECT_EQ(portal::exit_start_tile({50, 50}), (TileCoord{1160, 656}));
    // Nothing open inside the room: the nearest open tile lies in the next room, so the centre stays.
    map.flood_room(50, 50);
    EXPECT_EQ(portal::exit_start_tile({50, 50}), (TileCoord{1161, 656}));
    EXPECT_EQ(portal::exit_start_tile({INT32_MAX, INT32_MIN}), (TileCoord{INT32_MAX, INT32_MIN}));
}

TEST(SuctionShare, EasesInAndStopsAtOne) {
    struct Case {
        std::uint16_t count, total;
        float share;
    };
    for (const Case& c : {Case{0, 0, 0.0f}, Case{1, 1, 1.0f}, Case{120, 240, 0.125f}, Case{300, 240, 1.0f},
                          Case{1, 0, 1.0f}, Case{60, 240, 0.015625f}}) {
        EXPECT_FLOAT_EQ(portal::suction_share(c.count, c.total), c.share) << c.count << " of " << c.total;
    }
}

}  // namespace

// Room arithmetic, the grass field around a room, and the test mode with its marker tiles.
#include <gtest/gtest.h>
#include <cstdlib>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "table_fixture.hpp"
#include "zandrel_subzandrel/map.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace {

namespace map = zandrel_subzandrel::map;
using zandrel_subzandrel::RoomLayout;
using zandrel_subzandrel::TileCoord;

TEST(Rooms, RoomOfFloorsTowardsNegativeInfinity) {
    struct Case {
        TileCoord tile, room;
    };
    const Case cases[] = {
        {{-1, -1}, {-1, -1}},       {{22, 12}, {0, 0}},
        {{23, 13}, {1, 1}},         {{-23, -13}, {-1, -1}},
        {{-24, -14}, {-2, -2}},     {{2299, 1299}, {99, 99}},
        {{2300, 1300}, {100, 100}}, {{INT32_MIN, INT32_MAX}, {-93368855, 165191049}},
    };
    const RoomLayout overworld{23, 13};
    for (const Case& c : cases) {
        EXPECT_EQ(map::room_of(c.tile), c.room) << c.tile.x << ", " << c.tile.y;
        EXPECT_EQ(overworld.room_of(c.tile), c.room) << c.tile.x << ", " << c.tile.y;
    }
    EXPECT_EQ((RoomLayout{1, 1}.room_of({INT32_MIN, -5})), (TileCoord{INT32_MIN, -5}));
}

TEST(Rooms, InWorldCoversHundredRoomsPerAxis) {
    EXPECT_TRUE(map::in_world({0, 0}));
    EXPECT_TRUE(map::in_world({2299, 1299}));
    EXPECT_FALSE(map::in_world({2300, 0}));
    EXPECT_FALSE(map::in_world({0, 1300}));
    EXPECT_FALSE(map::in_world({-1, 0}));
    // 100 × a huge room size does not overflow.
    EXPECT_TRUE((RoomLayout{INT32_MAX, INT32_MAX}.in_world({INT32_MAX, INT32_MAX})));
    EXPECT_FALSE((RoomLayout{4, 4}.in_world({400, 0})));
}

std::vector<std::string> as_rows(const std::vector<map::GrassStage>& field, std::size_t width) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < field.size(); i += width) {
        std::string row;
        for (std::size_t j = 0; j < width; ++j) row.push_back(static_cast<char>('0' + field[i + j]));
        rows.push_back(row);
    }
    return rows;
}

TEST(RoomGrass, InnerRoomGrowsByDistanceToTheTrees) {
    const std::vector<std::string> golden = {
        "77777777776567777777777", "77777666666566666677777", "77776655555555555667777",
        "77766554444444445566777", "77665544333333344556677", "66655443322222334455666",
        "55554433221112233445555", "66655443322222334455666", "77665544333333344556677",
        "77766554444444445566777", "77776655555555555667777", "77777666666566666677777",
        "77777777776567777777777",
    };
    const auto field = map::room_grass(50, 50);
    ASSERT_EQ(field.size(), 299u);
    EXPECT_EQ(as_rows(field, 23), golden);
}

TEST(RoomGrass, MarginIsClampedAndSeesTheWorldEdge) {
    const auto inner = map::room_grass(50, 50);
    EXPECT_EQ(map::room_grass_around(50, 50, -3), inner);
    const auto widest = map::room_grass_around(50, 50, 40);
    EXPECT_EQ(widest.size(), 55u * 45u);
    EXPECT_EQ(widest, map::room_grass_around(50, 50, 16));

    // Margin 1 around room (0, 0): the row and column beyond the world's edge are understory.
    const auto corner = as_rows(map::room_grass_around(0, 0, 1), 25);
    ASSERT_EQ(corner.size(), 15u);
    EXPECT_EQ(corner.front(), std::string(25, '7'));
    for (const std::string& row : corner) EXPECT_EQ(row.front(), '7');
    // Its south neighbour's open top gap shows in the bottom margin row; the east door in the right column.
    EXPECT_EQ(corner.back().substr(11, 3), "656");
    EXPECT_NE(corner[7].back(), '7');

    // A room past the world's last one is all outside.
    EXPECT_EQ(map::room_grass(100, 0), std::vector<map::GrassStage>(299, 7));
    EXPECT_EQ(map::room_grass(0xFFFFFFFFu, 0xFFFFFFFFu), std::vector<map::GrassStage>(299, 7));
}

TEST(RoomGrass, OpenGroundFarFromTreesIsBare) {
    zandrel_subzandrel::testing::EditedMap edited;
    for (std::int32_t y = 45 * 13; y < 56 * 13; ++y) {
        for (std::int32_t x = 45 * 23; x < 56 * 23; ++x) edited.set(x, y, 0, 0);
    }
    edited.set(50 * 23, 50 * 13, 0, 1);  // one tree in the room's corner
    const auto field = map::room_grass(50, 50);
    EXPECT_EQ(field[0], 7);
    EXPECT_EQ(field[1], 6);
    EXPECT_EQ(field[23 + 1], 6);  // diagonal neighbours count as distance 1
    EXPECT_EQ(field[6], 1);
    EXPECT_EQ(field[7], 0);
    EXPECT_EQ(field[298], 0);
}

// The chessboard distance from a tile to the nearest tree (or tile outside the world) inside the widest
// window of a room, whose top-left tile is (left, top), found ring by ring; 17 when none is within 16.
int nearest_tree(std::int64_t x, std::int64_t y, std::int64_t left, std::int64_t top) {
    const auto tree = [](std::int64_t tx, std::int64_t ty) {
        if (tx < 0 || ty < 0 || tx >= 2300 || ty >= 1300) return true;
        return zandrel_subzandrel::world_map::is_tree(static_cast<std::int32_t>(tx),
                                                      static_cast<std::int32_t>(ty));
    };
    for (int d = 0; d <= map::MAX_GRASS_MARGIN; ++d) {
        for (std::int64_t ty = y - d; ty <= y + d; ++ty) {
            for (std::int64_t tx = x - d; tx <= x + d; ++tx) {
                const bool on_ring = ty == y - d || ty == y + d || tx == x - d || tx == x + d;
                const bool in_window = tx >= left && tx < left + 55 && ty >= top && ty < top + 45;
                if (on_ring && in_window && tree(tx, ty)) return d;
            }
        }
    }
    return map::MAX_GRASS_MARGIN + 1;
}

// Every stage of the widest field of rooms at the corners and edges of the world, in the middle and in an
// edited stretch of open ground, against the distance to the nearest tree found by direct search: 7 on a
// tree, else 7 less the distance, and bare from 7 on.
TEST(RoomGrass, WidestFieldFollowsTheNearestTreeFoundDirectly) {
    zandrel_subzandrel::testing::EditedMap edited;
    for (std::int32_t y = 30 * 13; y < 33 * 13; ++y) {
        for (std::int32_t x = 60 * 23; x < 63 * 23; ++x)
            edited.set(x, y, 0, (x * 7 + y * 3) % 97 == 0 ? 1 : 0);
    }
    const std::pair<std::uint32_t, std::uint32_t> rooms[] = {{0, 0},   {99, 0},  {0, 99}, {99, 99},
                                                             {50, 50}, {17, 83}, {61, 31}};
    for (const auto& [rx, ry] : rooms) {
        const auto field = map::room_grass_around(rx, ry, map::MAX_GRASS_MARGIN);
        ASSERT_EQ(field.size(), 55u * 45u);
        const std::int64_t left = std::int64_t{rx} * 23 - 16, top = std::int64_t{ry} * 13 - 16;
        for (int r = 0; r < 45; ++r) {
            for (int c = 0; c < 55; ++c) {
                const int d = nearest_tree(left + c, top + r, left, top);
                const int expected = d == 0 ? 7 : std::max(7 - d, 0);
                ASSERT_EQ(field[static_cast<std::size_t>(r * 55 + c)], expected)
                    << "room " << rx << ", " << ry << " row " << r << " column " << c;
            }
        }
    }
}

class TestModeScope {
  public:
    explicit TestModeScope(bool on) { map::set_test_mode(on); }
    ~TestModeScope() { map::set_test_mode(false); }
};

TEST(TestMode, ReadsTheEnvironmentTrimmedAndCaseInsensitive) {
    struct Case {
        const char* value;  // nullptr: unset
        std::optional<bool> mode;
    };
    const Case cases[] = {
        {" TRUE ", true},
        {"true", true},
        {"1", true},
        {"\t0\n", false},
        {"False", false},
        {"yes", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {"tr ue", std::nullopt},
        {"\xC2\xA0true\xE3\x80\x80", true},  // no-break and ideographic spaces are white space too
        {"true\xFF", std::nullopt},          // not UTF-8
        {"\xC0\xB1", std::nullopt},          // overlong "1"
        {"\xE2\x84\xAA", std::nullopt},      // Kelvin sign: not a word we accept
    };
    for (const Case& c : cases) {
        if (c.value) {
            ::setenv("ZANDREL_TEST_MODE", c.value, 1);
        } else {
            ::unsetenv("ZANDREL_TEST_MODE");
        }
        EXPECT_EQ(map::test_mode_from_env(), c.mode) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("ZANDREL_TEST_MODE");
}

TEST(TestMode, DebugDotOnlyInTestModeAndStablePerRoom) {
    EXPECT_FALSE(map::test_mode());
    EXPECT_EQ(map::debug_dot_tile(50, 3), std::nullopt);

    const TestModeScope scope(true);
    for (const auto& [rx, ry] :
         {std::pair{0u, 0u}, std::pair{50u, 3u}, std::pair{99u, 99u}, std::pair{17u, 80u}}) {
        const auto dot = map::debug_dot_tile(rx, ry);
        ASSERT_TRUE(dot.has_value()) << rx << ", " << ry;
        EXPECT_EQ(map::debug_dot_tile(rx, ry), dot);
        EXPECT_EQ(map::room_of(*dot),
                  (TileCoord{static_cast<std::int32_t>(rx), static_cast<std::int32_t>(ry)}));
        EXPECT_TRUE(zandrel_subzandrel::world_map::is_walkable(dot->x, dot->y));
    }
    EXPECT_EQ(map::debug_dot_tile(100, 0), std::nullopt);
}

TEST(TestMode, DebugDotSkipsTheReservedTileAndFullRooms) {
    const TestModeScope scope(true);
    zandrel_subzandrel::testing::EditedMap edited;
    edited.flood_room(50, 3);
    EXPECT_EQ(map::debug_dot_tile(50, 3), std::nullopt);
    // With (1161, 41) as the room's only open tile there is still no candidate.
    edited.set(1161, 41, 0, 0);
    EXPECT_EQ(map::debug_dot_tile(50, 3), std::nullopt);
    edited.set(1162, 41, 0, 0);
    EXPECT_EQ(map::debug_dot_tile(50, 3), (TileCoord{1162, 41}));
}

}  // namespace

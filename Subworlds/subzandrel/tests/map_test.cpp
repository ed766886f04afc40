// Room arithmetic, the grass field around a room, and the test mode with its marker tiles.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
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

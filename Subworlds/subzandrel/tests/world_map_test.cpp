// Tile queries on the built map and on an edited copy with water, and the tile ↔ position conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "table_fixture.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace {

namespace wm = zandrel_subzandrel::world_map;
using zandrel_subzandrel::TileCoord;

// Expected answers of the six queries for one tile; nullopt in ground or object means the query
// has nothing to name there.
struct TileAnswers {
    bool walkable, enterable, tree;
    std::uint32_t pace;
    std::optional<wm::GroundKind> ground;
    std::optional<std::string_view> object;
};

// Uses EXPECT rather than ASSERT, so one call reports every query that disagrees, and the trace
// names the tile in each failure.
void expect_answers(std::int32_t x, std::int32_t y, const TileAnswers& want) {
    SCOPED_TRACE(testing::Message() << "tile (" << x << ", " << y << ")");
    EXPECT_EQ(wm::is_walkable(x, y), want.walkable);
    EXPECT_EQ(wm::is_enterable(x, y), want.enterable);
    EXPECT_EQ(wm::is_tree(x, y), want.tree);
    EXPECT_EQ(wm::pace_at(x, y), want.pace);
    EXPECT_EQ(wm::ground_at(x, y), want.ground);
    EXPECT_EQ(wm::object_at(x, y), want.object);
}

const wm::GroundKind grass{"grass", true};
const wm::GroundKind water{"water", false};

TEST(WorldMapQueries, AnswerForGrassTreesAndTheOutside) {
    expect_answers(11, 6, {true, true, false, 1, grass, std::nullopt});  // room centre
    expect_answers(0, 0, {false, true, true, 4, grass, "tree"});         // corner tree
    // Outside the world a tile counts as a tree yet paces 1, not a tree's 4, and has neither
    // ground nor object.
    expect_answers(-1, 0, {false, false, true, 1, std::nullopt, std::nullopt});
    expect_answers(2300, 5, {false, false, true, 1, std::nullopt, std::nullopt});
    expect_answers(5, 1300, {false, false, true, 1, std::nullopt, std::nullopt});
    expect_answers(INT32_MIN, INT32_MAX, {false, false, true, 1, std::nullopt, std::nullopt});
}

// Grass paces 1 and a tree 4, so the sums are 1 + 1, 1 + 4 and 4 + 4; the last step leaves a
// border tree for the outside, 4 + 1.
TEST(WorldMapQueries, StepPaceSumAddsBothTiles) {
    EXPECT_EQ(wm::step_pace_sum({11, 6}, {12, 6}), 2u);
    EXPECT_EQ(wm::step_pace_sum({4, 2}, {3, 2}), 5u);   // grass onto a tree
    EXPECT_EQ(wm::step_pace_sum({3, 2}, {4, 2}), 5u);   // and back
    EXPECT_EQ(wm::step_pace_sum({0, 0}, {1, 0}), 8u);   // tree to tree
    EXPECT_EQ(wm::step_pace_sum({0, 6}, {-1, 6}), 5u);  // off the world paces 1
}

TEST(WorldMapQueries, WaterIsNeitherWalkableNorEnterable) {
    // The queries take no map argument: they answer from this edited copy while it is alive. The
    // arguments of set are x, y, ground code and object code.
    zandrel_subzandrel::testing::EditedMap map;
    map.set(11, 6, 1, 0);  // water
    map.set(12, 6, 1, 1);  // a tree standing in water
    map.set(13, 6, 0, 7);  // an object code the map does not define
    map.set(14, 6, 9, 0);  // a ground code the map does not define
    expect_answers(11, 6, {false, false, false, 1, water, std::nullopt});
    // Water overrides the tree's enterability, while the tree still sets the pace.
    expect_answers(12, 6, {false, false, true, 4, water, "tree"});
    // An unknown object code blocks the tile even on grass, but is neither a tree nor named.
    expect_answers(13, 6, {false, false, false, 1, grass, std::nullopt});
    expect_answers(14, 6, {false, false, false, 1, std::nullopt, std::nullopt});
}

TEST(WorldMapQueries, OverrideEndsWithItsScope) {
    {
        // The inner block destroys the edited map before the last check, which must see the built
        // map's grass again.
        zandrel_subzandrel::testing::EditedMap map;
        map.set(11, 6, 1, 0);
        EXPECT_FALSE(wm::is_walkable(11, 6));
    }
    EXPECT_TRUE(wm::is_walkable(11, 6));
}

TEST(TilePositions, CentreAndTileUnderAPositionAgree) {
    // The world starts at position (100, 100), so a centre is the tile plus 100.5 on both axes,
    // also for tiles outside the world.
    EXPECT_EQ(wm::tile_center({0, 0}), glm::vec2(100.5f, 100.5f));
    EXPECT_EQ(wm::tile_center({2299, 1299}), glm::vec2(2399.5f, 1399.5f));
    EXPECT_EQ(wm::tile_center({-3, 7}), glm::vec2(97.5f, 107.5f));

    struct Case {
        glm::vec2 position;
        TileCoord tile;
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Each axis is floor(position - 100): -5.5 gives -105.5 and so -106, where truncation would
    // give -105. NaN becomes 0 on its own axis only, and values beyond the int32 range saturate.
    const Case cases[] = {
        {{100.0f, 100.0f}, {0, 0}},
        {{100.99999f, 113.0f}, {0, 13}},
        {{99.99999f, 2399.9998f}, {-1, 2299}},
        {{2400.0f, 1400.0f}, {2300, 1300}},
        {{0.0f, -5.5f}, {-100, -106}},
        {{nan, 150.0f}, {0, 50}},
        {{1e30f, -1e30f}, {INT32_MAX, INT32_MIN}},
        {{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()},
         {INT32_MAX, INT32_MIN}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wm::tile_of_position(c.position), c.tile) << c.position.x << ", " << c.position.y;
    }
    // First, middle and last tile survive the round trip.
    for (const TileCoord tile : {TileCoord{0, 0}, TileCoord{1150, 650}, TileCoord{2299, 1299}}) {
        EXPECT_EQ(wm::tile_of_position(wm::tile_center(tile)), tile);
    }
}

}  // namespace

// The broad phase: which cells a collider is filed in, and which colliders a box query returns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "spatial_fixture.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"

namespace {

using namespace zandrel_simulation;
using spatial_test::placed;
using spatial_test::rectangle;
using zandrel_content::derived::WorldCollisionGeometryCatalog;
using Indices = std::vector<std::uint32_t>;

// A collider covering exactly [min, max], its shape drawn around its own origin at `min`.
zandrel_content::derived::PlacedCollisionGeometry box(glm::vec2 min, glm::vec2 max) {
    // The shape's own vertices run from (0, 0) to max - min and min is given only as the position,
    // so a grid that ignored the position would file the box at the origin and fail the tests
    // below.
    return placed(rectangle({0.0f, 0.0f}, max - min), min);
}

// Returns the indices in the order the grid wrote them, so comparing the result with a list checks
// order and duplicates as well as membership.
Indices query(const WorldColliderGrid& grid, glm::vec2 min, glm::vec2 max) {
    Indices out{99};  // stale content the query must clear
    grid.candidates(Aabb{min, max}, out);
    return out;
}

TEST(AabbAround, SpansFinitePointsAndRefusesAnyOther) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each side is taken separately: x runs from -2 to 1 and y from 3 to 7, so the corner (1, 7)
    // is none of the three points.
    EXPECT_EQ(Aabb::around(std::vector<glm::vec2>{{1, 5}, {-2, 3}, {0, 7}}), (Aabb{{-2, 3}, {1, 7}}));
    // One point is enough for a box; its width and height are zero.
    EXPECT_EQ(Aabb::around(std::vector<glm::vec2>{{2, 2}}), (Aabb{{2, 2}, {2, 2}}));
    EXPECT_FALSE(Aabb::around(std::vector<glm::vec2>{}).has_value());
    EXPECT_FALSE(Aabb::around(std::vector<glm::vec2>{{0, 0}, {inf, 0}}).has_value());
    // A single bad coordinate refuses the whole set. NaN compares false with everything, so taking
    // minima and maxima alone could pass over it unnoticed.
    EXPECT_FALSE(Aabb::around(std::vector<glm::vec2>{{0, nan}, {1, 1}}).has_value());
}

TEST(GridCell, FloorsByFourMetresAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x;
        std::int32_t column;
    };
    // -0.5 / 4 is -0.125, which floors to -1; truncating would give 0 and merge the cells on both
    // sides of the origin. Values beyond the range of int32 stop at its ends, because converting
    // them directly is undefined in C++, and NaN goes to cell 0.
    const Case cases[] = {
        {0.0f, 0},   {3.99f, 0},         {4.0f, 1},           {-0.5f, -1}, {-4.0f, -1},
        {-4.1f, -2}, {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {nan, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorldColliderGrid::cell_of({c.x, c.x}), (GridCell{c.column, c.column})) << c.x;
}

TEST(ColliderGrid, FilesBoxesByTheCellsTheyTouchAndFindsThemByTouchingBoxes) {
    WorldCollisionGeometryCatalog catalog{{box({3.0f, 1.0f}, {4.0f, 2.0f})}};
    const WorldColliderGrid grid = WorldColliderGrid::from_catalog(catalog);
    ASSERT_EQ(grid.bounds.size(), 1u);
    // max on the border x = 4 files the box in column 1 as well.
    EXPECT_EQ(grid.cells.size(), 2u);
    // at() throws for a cell that was not filed, so a missing cell fails the test.
    EXPECT_EQ(grid.cells.at(GridCell{0, 0}), Indices{0});
    EXPECT_EQ(grid.cells.at(GridCell{1, 0}), Indices{0});

    struct Case {
        const char* name;
        glm::vec2 min;
        glm::vec2 max;
        Indices found;
    };
    // The second and third boxes each reach a cell the collider is filed in, columns 0 and 1, yet
    // miss its box: one ends at x = 2.9, short of 3, the other starts at 4.001, past 4. Looking up
    // cells is therefore not enough; the query must also compare boxes.
    const Case cases[] = {
        {"touching at x = 4 from the next cell", {4.0f, 1.5f}, {5.0f, 1.8f}, {0}},
        {"in the collider's cell but beside its box", {0.5f, 0.5f}, {2.9f, 3.0f}, {}},
        {"a hair away", {4.001f, 1.5f}, {5.0f, 1.8f}, {}},
        {"far away", {100.0f, 100.0f}, {101.0f, 101.0f}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(query(grid, c.min, c.max), c.found) << c.name;
}

TEST(ColliderGrid, AnswersEachColliderOnceInCatalogOrder) {
    // Entry 0 spans four cells; entry 2 lies in one of them; entry 1 is elsewhere.
    WorldCollisionGeometryCatalog catalog{{box({2.0f, 2.0f}, {6.0f, 6.0f}),
                                           box({40.0f, 40.0f}, {41.0f, 41.0f}),
                                           box({1.0f, 1.0f}, {1.5f, 1.5f})}};
    const WorldColliderGrid grid = WorldColliderGrid::from_catalog(catalog);
    // Entry 0 is filed in columns 0 and 1 of rows 0 and 1, and this query reaches all four cells,
    // so it meets index 0 four times and must report it once.
    EXPECT_EQ(query(grid, {0.0f, 0.0f}, {7.9f, 7.9f}), (Indices{0, 2}));
    EXPECT_EQ(query(grid, {-100.0f, -100.0f}, {100.0f, 100.0f}), (Indices{0, 1, 2}));
    // A box far wider than the filed cells gives the same answer without walking its whole range.
    EXPECT_EQ(query(grid, {-1e30f, -1e30f}, {1e30f, 1e30f}), (Indices{0, 1, 2}));
}

TEST(ColliderGrid, EntriesWithoutAUsableBoxKeepTheirPlace) {
    auto no_vertices = box({0.0f, 0.0f}, {1.0f, 1.0f});
    no_vertices.geometry.geometry.vertices.clear();
    auto not_finite = box({0.0f, 0.0f}, {1.0f, 1.0f});
    // Vertex 2 is the corner at (1, 1). It is changed after the shape was validated, so the grid
    // itself has to notice the infinity.
    not_finite.geometry.geometry.vertices[2].x = std::numeric_limits<float>::infinity();
    WorldCollisionGeometryCatalog catalog{{no_vertices, not_finite, box({0.5f, 0.5f}, {1.0f, 1.0f})}};
    const WorldColliderGrid grid = WorldColliderGrid::from_catalog(catalog);
    // The position in bounds is the catalog index. Dropping the two unusable entries would turn
    // the last one from index 2 into index 0, and query results would name the wrong collider.
    ASSERT_EQ(grid.bounds.size(), 3u);
    EXPECT_FALSE(grid.bounds[0].has_value());
    EXPECT_FALSE(grid.bounds[1].has_value());
    EXPECT_EQ(query(grid, {0.0f, 0.0f}, {2.0f, 2.0f}), Indices{2});

    const WorldColliderGrid empty = WorldColliderGrid::from_catalog(WorldCollisionGeometryCatalog{});
    EXPECT_TRUE(empty.bounds.empty());
    EXPECT_TRUE(empty.cells.empty());
    // With nothing filed, the query must still clear the stale 99 that the helper puts in the
    // list.
    EXPECT_EQ(query(empty, {-1.0f, -1.0f}, {1.0f, 1.0f}), Indices{});
}

}  // namespace

// Collision shapes: outline order of the worked square and the failure table of the solid check.
#include <gtest/gtest.h>

#include <limits>

#include "zandrel_content/derived/collision.hpp"

namespace {

using namespace zandrel_content::derived;

// Builds small triangle lists by hand, passes them to from_geometry and compares either the
// resulting outline or the error text. An edge used by one triangle is outline, an edge used by
// two is interior and drops out, and an edge used by three is refused. The fixed name "rock" is
// what the expected messages quote.
RuntimeComponentGeometry shape(std::vector<Point> vertices, std::vector<std::uint32_t> indices) {
    return RuntimeComponentGeometry{"c1", "rock", std::move(vertices), std::move(indices)};
}

TEST(CollisionFromGeometry, UnitSquareOutlineInKeyOrder) {
    auto got = CollisionComponentGeometry::from_geometry(
        shape({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3}));
    ASSERT_TRUE(got) << got.error().text();
    // Vector equality also checks order: the lower endpoint comes first within an edge, then edges
    // sort by first and second point. Of the six triangle edges, the diagonal (0, 0)-(1, 1) occurs
    // twice and is gone.
    const std::vector<BoundaryEdge> expected = {
        {{0, 0}, {0, 1}}, {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, {{1, 0}, {1, 1}}};
    EXPECT_EQ(got->boundary_edges, expected);
    EXPECT_EQ(got->geometry.name, "rock");

    // Opposite winding of one triangle still shares the diagonal.
    auto rewound = CollisionComponentGeometry::from_geometry(
        shape({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 3, 2}));
    ASSERT_TRUE(rewound);
    EXPECT_EQ(rewound->boundary_edges, expected);
}

TEST(CollisionFromGeometry, SignedZerosArePointsAndNegativeBitsSortHigh) {
    // (-0, 0) and (0, 0) join two triangles along one edge; -1 has its sign bit set, so it sorts last.
    auto got = CollisionComponentGeometry::from_geometry(
        shape({{0, 0}, {1, 0}, {0, 1}, {-0.0f, 0}, {0, 1}, {-1, 0}}, {0, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(got) << got.error().text();
    // Ordering follows the float bits read as unsigned: 1 is 0x3F800000 and -1 is 0xBF800000, so
    // edges ending at x = -1 follow those ending at x = 1.
    const std::vector<BoundaryEdge> expected = {
        {{0, 0}, {1, 0}}, {{0, 0}, {-1, 0}}, {{0, 1}, {1, 0}}, {{0, 1}, {-1, 0}}};
    EXPECT_EQ(got->boundary_edges, expected);
}

TEST(CollisionFromGeometry, FailureTable) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Point> tri = {{0, 0}, {1, 0}, {0, 1}};
    struct Case {
        RuntimeComponentGeometry input;
        // Null marks an input that must be accepted.
        const char* message;
    };
    // The last two rows bracket the length limit: an edge of 0.00001f is refused and one of
    // 0.00002f passes.
    const Case cases[] = {
        {shape({}, {}), "collision geometry 'rock' is invalid"},
        {shape(tri, {0, 1, 2, 0, 1}), "collision geometry 'rock' is invalid"},
        {shape(tri, {0, 1, 3}), "collision geometry 'rock' is invalid"},
        {shape({{0, 0}, {inf, 0}, {0, 1}}, {0, 1, 2}), "collision geometry 'rock' is invalid"},
        {shape({{0, 0}, {1, 0}, {0, 1}, {5, 5}}, {0, 1, 2}),
         "collision geometry 'rock' contains an unreferenced vertex"},
        {shape({{0, 0}, {1, 0}, {0, 0}}, {0, 1, 2}), "collision geometry 'rock' contains a degenerate edge"},
        {shape(tri, {0, 1, 2, 0, 2, 1}), "collision geometry 'rock' has no boundary edges"},
        {shape({{0, 0}, {1, 0}, {0, 1}, {0, -1}, {1, 1}}, {0, 1, 2, 0, 1, 3, 1, 0, 4}),
         "collision geometry 'rock' has a non-manifold edge"},
        {shape({{0, 0}, {0.00001f, 0}, {0, 1}}, {0, 1, 2}),
         "collision geometry 'rock' contains a boundary edge shorter than 0.00001 m"},
        {shape({{0, 0}, {0.00002f, 0}, {0, 1}}, {0, 1, 2}), nullptr},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.input.indices);
        auto got = CollisionComponentGeometry::from_geometry(c.input);
        if (c.message == nullptr) {
            // gtest evaluates the streamed text only when the check fails, so error() is not
            // called on a success.
            EXPECT_TRUE(got) << what << ": " << got.error().text();
        } else {
            ASSERT_FALSE(got) << what;
            EXPECT_EQ(got.error().text(), c.message) << what;
        }
    }
}

}  // namespace

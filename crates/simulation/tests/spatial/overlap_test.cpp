// Narrow-phase questions on small hand-made shapes: whether triangles and components touch, which way
// and how far a set must move out, and how poses place and mirror polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "spatial_fixture.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"

namespace {

using namespace zandrel_simulation;
using spatial_test::rectangle;
using spatial_test::square;

TEST(TriangleOverlap, TouchingCountsAndAHairApartDoesNot) {
    const Triangle lower{glm::vec2{0, 0}, glm::vec2{1, 0}, glm::vec2{0, 1}};
    // The second triangle shares the hypotenuse from (1, 0) to (0, 1); its normal is (1, 1)/√2.
    const auto upper = [](float apart) {
        // Dividing by √2 makes the shift exactly as long as apart, measured along the normal:
        // 0.001 moves each coordinate by about 0.0007.
        const glm::vec2 shift = glm::vec2{apart, apart} / std::sqrt(2.0f);
        return Triangle{glm::vec2{1, 0} + shift, glm::vec2{1, 1} + shift, glm::vec2{0, 1} + shift};
    };
    struct Case {
        const char* name;
        Triangle a;
        Triangle b;
        bool overlap;
    };
    // The degenerate triangle is the point (0.5, 0.5), which lies on the line x + y = 1 of the
    // shared edge. Its edges have no length and so no normal, and it must still count as touching.
    const Case cases[] = {
        {"shared edge", lower, upper(0.0f), true},
        {"0.001 apart along the edge's normal", lower, upper(0.001f), false},
        {"one inside the other", lower,
         Triangle{glm::vec2{0.1f, 0.1f}, glm::vec2{0.2f, 0.1f}, glm::vec2{0.1f, 0.2f}}, true},
        {"shared corner only", lower, Triangle{glm::vec2{1, 0}, glm::vec2{2, 0}, glm::vec2{2, 1}}, true},
        {"far apart", lower, Triangle{glm::vec2{5, 5}, glm::vec2{6, 5}, glm::vec2{5, 6}}, false},
        {"degenerate point on the edge", lower,
         Triangle{glm::vec2{0.5f, 0.5f}, glm::vec2{0.5f, 0.5f}, glm::vec2{0.5f, 0.5f}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(triangles_overlap(c.a, c.b), c.overlap) << c.name;
        // The answer must not depend on which triangle is given first.
        EXPECT_EQ(triangles_overlap(c.b, c.a), c.overlap) << c.name << " (swapped)";
    }
}

TEST(ComponentOverlap, CountsWholeTrianglesOfThreeIndicesOnly) {
    // Indices 0, 1, 2 form the triangle; the trailing 0, 1 are an incomplete second one and must
    // be ignored.
    RuntimeComponentGeometry five_indices{"c", "c", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2, 0, 1}};
    RuntimeComponentGeometry two_indices{"c", "c", {{0, 0}, {1, 0}, {0, 1}}, {0, 1}};
    // The square spans -0.5 to 0.5 and contains the vertex (0, 0) of the small shapes, so a false
    // answer below comes from the indices and not from distance.
    const RuntimeComponentGeometry target = square(0.5f).geometry;
    const PoseTransform here = PoseTransform::at({0.0f, 0.0f});
    EXPECT_TRUE(components_overlap(five_indices, here, target, here)) << "5 indices make one triangle";
    EXPECT_FALSE(components_overlap(two_indices, here, target, here)) << "2 indices make none";
    EXPECT_FALSE(components_overlap(target, here, two_indices, here)) << "nor as the second component";
    // Authored hurt shapes are not validated: a triangle naming a missing vertex is left out, not read.
    RuntimeComponentGeometry dangling{"c", "c", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 7}};
    // Index 7 does not exist among three vertices. Without that triangle the component has none
    // left, and a component without triangles overlaps nothing.
    EXPECT_FALSE(components_overlap(dangling, here, target, here));
}

TEST(ComponentOverlap, AgreesWithTestingEveryTrianglePair) {
    // Random components, slivers included, near each other: the component test may skip triangles that
    // lie wholly apart from the other component, but its answer must be that of trying every pair.
    std::uint64_t state = 12345;
    // A fixed seed and unsigned arithmetic, which wraps by definition, repeat the same numbers in
    // every run. The calls that draw several numbers sit in braces, which C++ evaluates from left
    // to right, so the shapes do not depend on the compiler either.
    const auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Takes the top 24 bits and divides by 2^24, giving a value from 0 up to but not including
        // 1. A float holds 24 significant bits, so nothing is rounded up to 1.
        return static_cast<float>(static_cast<double>(state >> 40) / static_cast<double>(1ULL << 24));
    };
    const auto random_component = [&](int triangles) {
        RuntimeComponentGeometry shape{"r", "r", {}, {}};
        for (int t = 0; t < triangles; ++t) {
            const glm::vec2 corner{next() * 2.0f, next() * 2.0f};
            const bool sliver = next() < 0.3f;
            const glm::vec2 along{next() - 0.5f, next() - 0.5f};
            // A sliver's second side is perpendicular to the first and a thousandth of its length,
            // which makes a triangle that is almost a line.
            const glm::vec2 across =
                sliver ? glm::vec2{-along.y, along.x} * 0.001f : glm::vec2{next() - 0.5f, next()};
            // Read before the vertices are added, so the indices name this triangle's own three
            // points: the third triangle starts at 6 and uses 6, 7 and 8.
            const auto base = static_cast<std::uint32_t>(shape.vertices.size());
            shape.vertices.insert(shape.vertices.end(), {corner, corner + along, corner + across});
            shape.indices.insert(shape.indices.end(), {base, base + 1, base + 2});
        }
        return shape;
    };
    int overlapping = 0;
    for (int round = 0; round < 400; ++round) {
        // The sizes run from 1 to 5 and from 1 to 7 triangles. As 5 and 7 share no factor, all 35
        // combinations come up in every 35 rounds.
        const RuntimeComponentGeometry a = random_component(1 + round % 5);
        const RuntimeComponentGeometry b = random_component(1 + round % 7);
        // The first component is mirrored left to right, which reverses the winding of its
        // triangles, while the second keeps its own; the answer must hold for both.
        const PoseTransform a_pose{{next() * 2.0f - 1.0f, next() * 2.0f - 1.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}};
        const PoseTransform b_pose = PoseTransform::at({next() * 2.0f - 1.0f, 0.0f});
        bool expected = false;
        // Writing i + 2 < size keeps the unsigned arithmetic from wrapping, as size - 2 would for
        // a list shorter than two. Both loops end at the first overlapping pair.
        for (std::size_t i = 0; i + 2 < a.indices.size() && !expected; i += 3) {
            for (std::size_t j = 0; j + 2 < b.indices.size() && !expected; j += 3) {
                expected = triangles_overlap(
                    triangle_points(a.vertices, a_pose, {a.indices[i], a.indices[i + 1], a.indices[i + 2]}),
                    triangle_points(b.vertices, b_pose, {b.indices[j], b.indices[j + 1], b.indices[j + 2]}));
            }
        }
        overlapping += expected ? 1 : 0;
        EXPECT_EQ(components_overlap(a, a_pose, b, b_pose), expected) << "round " << round;
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(overlapping, 30);
    // Together with the line above, this asks for at least 31 rounds of each answer out of 400.
    EXPECT_LT(overlapping, 370);
}

TEST(ComponentSetSeparation, FindsTheShallowestWayOutWithFixedTieBreaks) {
    const CollisionComponentGeometry unit = square(0.5f);
    struct Case {
        const char* name;
        glm::vec2 set_at;
        std::optional<Separation> expected;
    };
    // The direction is the way the set has to move, not the obstacle. At x = -0.8 the set spans
    // -1.3 to -0.3 and the obstacle starts at -0.5, so it must go 0.2 to the left. Touching edges
    // still give a result, with depth 0; only a real gap gives none.
    const Case cases[] = {
        {"0.2 into it from the left", {-0.8f, 0.0f}, Separation{{-1.0f, 0.0f}, 0.2f}},
        {"0.2 into it from below", {0.0f, -0.8f}, Separation{{0.0f, -1.0f}, 0.2f}},
        {"0.2 into it from the right", {0.8f, 0.0f}, Separation{{1.0f, 0.0f}, 0.2f}},
        // Every axis ties and the point sets are equal: the first axis by key, (0, 1), taken forwards.
        {"identical squares", {0.0f, 0.0f}, Separation{{0.0f, 1.0f}, 1.0f}},
        {"edges touch", {-1.0f, 0.0f}, Separation{{-1.0f, 0.0f}, 0.0f}},
        {"apart", {-1.1f, 0.0f}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = component_set_separation(std::span(&unit, 1), PoseTransform::at(c.set_at), unit,
                                                    PoseTransform::at({0.0f, 0.0f}));
        // Stops the test on a mismatch, so the reads of both values below happen only when both
        // exist.
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
        if (!found) continue;
        EXPECT_FLOAT_EQ(found->direction.x, c.expected->direction.x) << c.name;
        EXPECT_FLOAT_EQ(found->direction.y, c.expected->direction.y) << c.name;
        // The depth is a difference of rounded coordinates such as -0.8 + 0.5, so it gets a wider
        // tolerance than the direction.
        EXPECT_NEAR(found->depth, c.expected->depth, 1e-5f) << c.name;
    }
}

TEST(ComponentSetSeparation, NeedsATriangleOverlapNotJustTouchingBoxes) {
    // Two right triangles facing away across a diagonal gap: their boxes overlap, their shapes do not.
    const auto triangle = [](glm::vec2 a, glm::vec2 b, glm::vec2 c) {
        RuntimeComponentGeometry shape{"t", "t", {a, b, c}, {0, 1, 2}};
        return CollisionComponentGeometry::from_geometry(std::move(shape)).value();
    };
    const CollisionComponentGeometry lower = triangle({0, 0}, {1, 0}, {0, 1});
    // The long sides lie on x + y = 1 and x + y = 1.1, about 0.07 apart. Along x and along y the
    // two shapes overlap, so only the diagonal normal tells them apart.
    const CollisionComponentGeometry upper = triangle({1, 0.1f}, {1, 1.1f}, {0, 1.1f});
    const PoseTransform here = PoseTransform::at({0.0f, 0.0f});
    EXPECT_FALSE(component_set_separation(std::span(&lower, 1), here, upper, here).has_value());
}

TEST(ComponentSetSeparation, TakesTheSetAsAWholeAgainstOneComponent) {
    // Two pieces side by side; only the right one reaches into the obstacle, yet the push moves the set.
    const std::vector<CollisionComponentGeometry> set{rectangle({-1.0f, -0.5f}, {0.0f, 0.5f}),
                                                      rectangle({0.0f, -0.5f}, {1.0f, 0.5f})};
    const CollisionComponentGeometry wall = rectangle({0.0f, -5.0f}, {2.0f, 5.0f});
    // At x = -0.7 the set spans -1.7 to 0.3 and the wall 0 to 2. Leaving to the left takes 0.3,
    // leaving to the right 3.7 and leaving upwards or downwards 5.5, so left is the shortest way.
    const auto found = component_set_separation(set, PoseTransform::at({-0.7f, 0.0f}), wall,
                                                PoseTransform::at({0.0f, 0.0f}));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->direction, glm::vec2(-1.0f, 0.0f));
    EXPECT_NEAR(found->depth, 0.3f, 1e-5f);
}

TEST(CharacterSeparation, KeepsTheDeepestPairAndNeedsBothSets) {
    // The first character's second piece overlaps the other by 0.3, its first piece by 0.1.
    const std::vector<CollisionComponentGeometry> first{rectangle({-0.5f, 0.0f}, {0.1f, 1.0f}),
                                                        rectangle({-0.5f, -1.0f}, {0.3f, 0.0f})};
    const std::vector<CollisionComponentGeometry> second{rectangle({0.0f, -1.0f}, {2.0f, 1.0f})};
    const PoseTransform here = PoseTransform::at({0.0f, 0.0f});
    const auto found = character_separation(first, here, second, here);
    ASSERT_TRUE(found.has_value());
    // The direction is the first character's way out; the second would go the opposite way.
    EXPECT_EQ(found->direction, glm::vec2(-1.0f, 0.0f));
    // The result is the deeper of the two pairs, not their sum of 0.4. Moving by the shallower 0.1
    // would leave the second piece 0.2 inside.
    EXPECT_NEAR(found->depth, 0.3f, 1e-5f);
    // A character without any pieces cannot be separated from anything, whichever side it stands
    // on.
    EXPECT_FALSE(character_separation({}, here, second, here).has_value());
    EXPECT_FALSE(character_separation(first, here, {}, here).has_value());
}

TEST(PlacedComponent, PlacingAgainKeepsNothingOfTheShapeBefore) {
    // Placed forms are reused from tick to tick; a leftover triangle or outline edge would make a far
    // shape touch, or push, what it no longer reaches.
    const CollisionComponentGeometry wide = rectangle({-2.0f, -2.0f}, {2.0f, 2.0f});
    const PlacedComponent obstacle(wide, PoseTransform::at({0.0f, 0.0f}));
    PlacedComponent reused(wide, PoseTransform::at({0.0f, 0.0f}));
    // Shows that the reused form really held an overlapping shape, without which the checks after
    // placing it again would prove nothing.
    ASSERT_TRUE(components_overlap(reused, obstacle));

    const RuntimeComponentGeometry dangling{"c", "c", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 7}};
    // The three points land at (0.5, 0.5), (1.5, 0.5) and (0.5, 1.5), all inside the obstacle. Any
    // triangle kept or wrongly built would therefore overlap it.
    reused.place(dangling, PoseTransform::at({0.5f, 0.5f}));
    // The points stay even though the only triangle using them is dropped, and they replace the
    // four of the rectangle.
    EXPECT_EQ(reused.points().size(), 3u);
    EXPECT_TRUE(reused.triangles().empty()) << "the triangle naming a missing vertex is left out";
    EXPECT_TRUE(reused.outline().empty());
    EXPECT_FALSE(components_overlap(reused, obstacle));
    EXPECT_FALSE(components_overlap(obstacle, reused));

    // A set placed into a buffer that held a larger set: only the new pieces remain.
    const std::vector<CollisionComponentGeometry> two{rectangle({-0.5f, -0.5f}, {0.5f, 0.5f}),
                                                      rectangle({0.5f, -0.5f}, {1.5f, 0.5f})};
    const std::vector<CollisionComponentGeometry> one{square(0.5f)};
    std::vector<PlacedComponent> set;
    place_components(two, PoseTransform::at({0.0f, 0.0f}), set);
    ASSERT_EQ(set.size(), 2u);
    // The square lands at x from -2.8 to -1.8, 0.2 deep in the left side of the obstacle, which
    // starts at -2. The pose is mirrored because the shape is drawn facing right and the body
    // faces left; the square is symmetric, so it still covers the same area.
    const PoseTransform far =
        character_pose({-2.3f, 0.0f}, spatial_test::AuthoredFacing::right, spatial_test::BodyFacing::Left);
    // A piece left over from the larger set would reach to x = 1.5, deep in the obstacle, and
    // change the push.
    place_components(one, far, set);
    ASSERT_EQ(set.size(), 1u);
    // The same question asked in two ways: with forms placed beforehand, and with shapes and poses
    // given directly.
    const auto placed = component_set_separation(set, obstacle);
    const auto posed = component_set_separation(one, far, wide, PoseTransform::at({0.0f, 0.0f}));
    // Without this, two empty results would pass as equal.
    ASSERT_TRUE(posed.has_value());
    // Compared exactly, with no tolerance: placing beforehand must not change even the last bit of
    // the result.
    EXPECT_EQ(placed, posed);
    EXPECT_EQ(character_separation(set, std::span(&obstacle, 1)),
              character_separation(one, far, std::span(&wide, 1), PoseTransform::at({0.0f, 0.0f})));
}

TEST(ComparePointSets, IgnoresListOrderAndRanksAPrefixFirst) {
    // In order of x and then y this is (0, 5), (1, 1), (1, 2), the sequence the other lists are
    // ranked against.
    const std::vector<glm::vec2> a{{1, 2}, {0, 5}, {1, 1}};
    const std::vector<glm::vec2> same_shuffled{{1, 1}, {1, 2}, {0, 5}};
    const std::vector<glm::vec2> longer{{0, 5}, {1, 1}, {1, 2}, {3, 3}};
    const std::vector<glm::vec2> higher_y{{0, 5}, {1, 1}, {1, 3}};
    EXPECT_EQ(compare_point_sets(a, same_shuffled), std::weak_ordering::equivalent);
    // The first three sorted points are equal and the longer list has one more, so the shorter one
    // comes first.
    EXPECT_EQ(compare_point_sets(a, longer), std::weak_ordering::less);
    EXPECT_EQ(compare_point_sets(longer, a), std::weak_ordering::greater);
    // The first two sorted points agree and the third decides by y, 2 against 3.
    EXPECT_EQ(compare_point_sets(a, higher_y), std::weak_ordering::less);
    // −0 sorts before +0 in the total order.
    const std::vector<glm::vec2> negative_zero{{-0.0f, 0.0f}};
    const std::vector<glm::vec2> positive_zero{{0.0f, 0.0f}};
    // The operators < and == treat the two zeros as equal, so a comparison built on them would
    // answer equivalent here.
    EXPECT_EQ(compare_point_sets(negative_zero, positive_zero), std::weak_ordering::less);
}

TEST(Poses, MirrorOnlyWhenFacingAwayFromTheDrawnSide) {
    using zandrel_content::derived::AuthoredFacing;
    using zandrel_world_data::movement::BodyFacing;
    struct Case {
        AuthoredFacing authored;
        BodyFacing facing;
        float sign;
    };
    // A mirror needs a shape drawn to the left or right and a body facing the opposite way. Shapes
    // drawn neutral, top or down have no side to turn from, and the facing Authored keeps the
    // shape as drawn.
    const Case cases[] = {
        {AuthoredFacing::right, BodyFacing::Left, -1.0f},
        {AuthoredFacing::left, BodyFacing::Right, -1.0f},
        {AuthoredFacing::right, BodyFacing::Right, 1.0f},
        {AuthoredFacing::left, BodyFacing::Left, 1.0f},
        {AuthoredFacing::right, BodyFacing::Authored, 1.0f},
        {AuthoredFacing::neutral, BodyFacing::Left, 1.0f},
        {AuthoredFacing::top, BodyFacing::Right, 1.0f},
        {AuthoredFacing::down, BodyFacing::Left, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(facing_sign(c.authored, c.facing), c.sign)
            << zandrel_content::manifest::to_string(c.authored) << " facing " << static_cast<int>(c.facing);
    }
    // A point drawn on the right lands left of the character once mirrored.
    const PoseTransform mirrored = character_pose({10.0f, 3.0f}, AuthoredFacing::right, BodyFacing::Left);
    // 10 - 0.5 is 9.5 and 3 + 0.25 is 3.25. These values are exact in binary, so plain equality is
    // enough.
    EXPECT_EQ(mirrored.apply({0.5f, 0.25f}), glm::vec2(9.5f, 3.25f));
}

TEST(Poses, HurtAreaIsMirroredAndScaledBeforeItTurns) {
    using zandrel_world_data::movement::BodyFacing;
    zandrel_content::derived::CharacterHurtGeometry entry;
    entry.authored_facing = zandrel_content::derived::AuthoredFacing::right;
    const float quarter_turn = 1.5707964f;
    // Turning first would give another result: (1, 0) would become (0, 1), which the mirror leaves
    // alone, and the point would end at (1, 4) instead of (1, 0).
    const PoseTransform pose =
        posed_hurt_transform(entry, {1.0f, 2.0f}, BodyFacing::Left, 2.0f, quarter_turn);
    // Local (1, 0): mirrored to (−1, 0), scaled to (−2, 0), turned a quarter to (0, −2).
    const glm::vec2 placed = pose.apply({1.0f, 0.0f});
    // The position (1, 2) is added last: (0, -2) becomes (1, 0). The tolerance is needed because
    // the angle is only the nearest float to a quarter turn.
    EXPECT_NEAR(placed.x, 1.0f, 1e-6f);
    EXPECT_NEAR(placed.y, 0.0f, 1e-6f);
    // Local (0, 1) is not mirrored: scaled to (0, 2), turned to (−2, 0).
    const glm::vec2 up = pose.apply({0.0f, 1.0f});
    // (-2, 0) plus the position (1, 2) is (-1, 2).
    EXPECT_NEAR(up.x, -1.0f, 1e-6f);
    EXPECT_NEAR(up.y, 2.0f, 1e-6f);
}

TEST(ComponentProjectionMinimum, MeasuresTheNearestPartAheadOfTheOrigin) {
    const RuntimeComponentGeometry unit = square(0.5f).geometry;
    const glm::vec2 east{1.0f, 0.0f};
    struct Case {
        const char* name;
        glm::vec2 at;
        float expected;
    };
    // At x = 3 the square spans 2.5 to 3.5, so its nearest part is 2.5 ahead. The other two reach
    // back to -0.5 and -3.5, and anything behind the origin is raised to 0.
    const Case cases[] = {
        {"ahead", {3.0f, 0.0f}, 2.5f},
        {"straddling the origin", {0.0f, 0.0f}, 0.0f},
        {"wholly behind", {-3.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(component_projection_minimum(unit, PoseTransform::at(c.at), {0.0f, 0.0f}, east),
                        c.expected)
            << c.name;
    }
    // Infinity is the neutral value of a minimum, so a component without vertices can never win as
    // the nearest one.
    const RuntimeComponentGeometry empty{};
    EXPECT_EQ(component_projection_minimum(empty, PoseTransform::at({0, 0}), {0, 0}, east),
              std::numeric_limits<float>::infinity());
}

}  // namespace

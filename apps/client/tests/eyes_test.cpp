// Eye outlines, eye colliders, pupil clipping and gaze placement.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "zandrel_client/eyes/eye_geometry.hpp"
#include "zandrel_client/eyes/pupil.hpp"

namespace {

using namespace zandrel_client::eyes;
using Indices = std::vector<std::uint32_t>;

// Builds small meshes and outlines, turns them into EyeCollider values and checks where a pupil
// may sit and how its disc is cut. A mesh is a point list plus index triples; its outline and
// triangles give the collider its centre, pupil radius and required clearance, which the clipping
// and gaze functions then use. Input that yields no usable eye gives an empty optional. The unit
// square is shared by many tests because its area is 1 and its centroid (0.5, 0.5), so expected
// values can be worked out by hand. Random tests use fixed seeds, so a failing round can be
// repeated.
const std::vector<Point> kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const Indices kSquareTriangles{0, 1, 2, 0, 2, 3};

// The points run counter-clockwise from angle 0, and the first one is not repeated at the end, so
// users must close the loop themselves.
std::vector<Point> circle(Point centre, float radius, int n) {
    std::vector<Point> points;
    for (int k = 0; k < n; ++k) {
        const float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(n);
        points.push_back(centre + radius * Point{std::cos(a), std::sin(a)});
    }
    return points;
}

// A ribbon along a closed polygon: one quad [q0, q1, q2, q2, q1, q5] per edge.
void add_ring(std::vector<Point>& points, Indices& indices, const std::vector<Point>& loop) {
    // The modulo joins the last point back to the first. Each edge adds its own six points, so
    // neighbouring quads share no index and can only be joined by position.
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const Point a = loop[k], b = loop[(k + 1) % loop.size()];
        const auto base = static_cast<std::uint32_t>(points.size());
        // The offset is vertical whatever way the edge runs. A quad along a vertical edge is
        // therefore flat, but the midpoint of a + n and a - n is still a, which keeps the centre
        // line on the loop.
        const Point n{0.0f, 0.005f};
        points.insert(points.end(), {a + n, a - n, b + n, b, b, b - n});
        // Offsets 3 and 4, the two plain copies of b, are never indexed; they only fill the
        // six-point layout.
        indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 5});
    }
}

TEST(EyesRegion, OutlinesOnlySingleLoopsOfValidTriangles) {
    // Ring: the square [0, 3]² around the hole [1, 2]², eight triangles; points 0-3 outer, 4-7 inner.
    const std::vector<Point> ring{{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {2, 1}, {2, 2}, {1, 2}};
    // Each side of the ring is a quad of two triangles. The edges used by one triangle only form
    // two loops, the outer and the inner, so there is no single outline.
    const Indices ring_triangles{0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    const std::vector<Point> islands{{0, 0}, {1, 0}, {0, 1}, {5, 5}, {6, 5}, {5, 6}};
    struct Case {
        const char* what;
        std::vector<Point> points;
        Indices indices;
        std::optional<std::size_t> outline_points;
        // Kept apart from the outline because either can fail alone: the ring has valid triangles
        // but no outline, the sliver an outline of 3 points but no valid triangles.
        bool triangles;
    };
    const std::vector<Case> cases{
        {"one triangle", kSquare, {0, 1, 2}, 3, true},
        {"two triangles", kSquare, kSquareTriangles, 4, true},
        {"ring", ring, ring_triangles, std::nullopt, true},
        {"two islands", islands, {0, 1, 2, 3, 4, 5}, std::nullopt, true},
        {"index equal to the point count", kSquare, {0, 1, 4}, std::nullopt, false},
        {"sliver of area 1e-8", {{0, 0}, {1, 0}, {0, 2e-8f}}, {0, 1, 2}, 3, false},
    };
    for (const Case& c : cases) {
        const auto outline = region_boundary(c.points, c.indices);
        ASSERT_EQ(outline.has_value(), c.outline_points.has_value()) << c.what;
        if (outline) {
            EXPECT_EQ(outline->size(), *c.outline_points) << c.what;
        }
        EXPECT_EQ(region_triangles(c.points, c.indices).has_value(), c.triangles) << c.what;
        // Without valid triangles there is no collider, even where an outline was found, as for
        // the sliver.
        if (!c.triangles) {
            EXPECT_FALSE(EyeCollider::from_region_mesh(c.points, c.indices, 0.25f, 1.0f)) << c.what;
            EXPECT_FALSE(EyeCollider::pupil_radius_from_region_mesh(c.points, c.indices, 0.25f)) << c.what;
        }
    }
}

TEST(EyesRegion, ClearanceIsInsideDistanceOrMinusInfinity) {
    const float minus_infinity = -std::numeric_limits<float>::infinity();
    // The nearest edge is the bottom one, 0.25 away; the sides and the top are at least 0.5 away.
    EXPECT_FLOAT_EQ(clearance({0.5f, 0.25f}, kSquare), 0.25f);
    EXPECT_EQ(clearance({2.0f, 0.5f}, kSquare), minus_infinity);
    EXPECT_EQ(clearance({0.5f, 0.5f}, {}), minus_infinity);
    // Minus infinity is below every finite limit, so a NaN point fails a plain "at least this much
    // clearance" test.
    EXPECT_EQ(clearance({std::nanf(""), 0.5f}, kSquare), minus_infinity);
    // Points on one line enclose no area, and an area-weighted centroid would divide by zero; the
    // expected result is their mean.
    EXPECT_EQ(polygon_center(std::vector<Point>{{0, 0}, {1, 1}, {2, 2}}), Point(1.0f, 1.0f));
}

TEST(EyesCollider, SizesThePupilFromTheAreaAndCapsTheClearance) {
    // The pupil covers the given share of the eye's area: pi * r² = 0.25 * 1 gives r of about
    // 0.2821.
    const float radius = std::sqrt(0.25f / kPi);
    struct Case {
        float ratio;
        float max_clearance;
        std::optional<float> min_clearance;  // none: no collider
    };
    const float nan = std::nanf("");
    // The required clearance is the smaller of the radius and the given maximum: 0.1 wins over
    // 0.2821, but 5.0 does not. The ratio must lie strictly between 0 and 1 and the maximum must
    // be above 0. At 0.9999 the radius is about 0.564, wider than the square allows, yet the eye
    // is accepted because only the clearance of 0.1 has to fit.
    for (const Case& c : {Case{0.25f, 0.1f, 0.1f}, Case{0.25f, 5.0f, radius}, Case{0.9999f, 0.1f, 0.1f},
                          Case{0.0f, 1.0f, {}}, Case{1.0f, 1.0f, {}}, Case{-1.0f, 1.0f, {}},
                          Case{nan, 1.0f, {}}, Case{0.25f, 0.0f, {}}, Case{0.25f, nan, {}}}) {
        const auto region =
            EyeCollider::from_region_mesh(kSquare, kSquareTriangles, c.ratio, c.max_clearance);
        const auto outline = EyeCollider::from_boundary(kSquare, c.ratio, c.max_clearance);
        ASSERT_EQ(region.has_value(), c.min_clearance.has_value()) << c.ratio << " " << c.max_clearance;
        ASSERT_EQ(outline.has_value(), c.min_clearance.has_value()) << c.ratio << " " << c.max_clearance;
        if (!region) continue;
        EXPECT_NEAR(region->pupil_radius, std::sqrt(c.ratio / kPi), 1e-6f);
        EXPECT_FLOAT_EQ(region->min_clearance, *c.min_clearance);
        EXPECT_EQ(region->center, Point(0.5f, 0.5f));  // the centroid of a convex eye needs no search
        EXPECT_EQ(region->triangles.size(), 2u);
        EXPECT_EQ(outline->triangles.size(), 4u);  // the fan
        EXPECT_FALSE(region->clip_segments);
    }
    EXPECT_NEAR(*EyeCollider::pupil_radius_from_region_mesh(kSquare, kSquareTriangles, 0.25f), 0.2821f,
                1e-4f);
}

TEST(EyesCollider, SearchesACrescentForRoomOrGivesUp) {
    // A C shape whose centroid lies in its mouth, outside the outline.
    std::vector<Point> crescent;
    // The outer arc leaves a gap of 0.8 radians around the +x direction, which is the mouth.
    for (int k = 0; k <= 16; ++k) {
        const float a = 0.4f + (2.0f * kPi - 0.8f) * static_cast<float>(k) / 16.0f;
        crescent.push_back({std::cos(a), std::sin(a)});
    }
    // The inner arc runs backwards so that the outline goes round the band once without crossing
    // itself.
    for (int k = 16; k >= 0; --k) {
        const float a = 0.4f + (2.0f * kPi - 0.8f) * static_cast<float>(k) / 16.0f;
        crescent.push_back({0.6f * std::cos(a), 0.6f * std::sin(a)});
    }
    // Guards the premise: if the centroid were inside, the collider could use it and the search
    // would go untested.
    ASSERT_EQ(clearance(polygon_center(crescent), crescent), -std::numeric_limits<float>::infinity());
    // The band between radius 0.6 and 1 leaves room for a clearance of at most about 0.2, so 0.15
    // can be found and 0.25 below cannot.
    const auto found = EyeCollider::from_geometry(crescent, {}, 0.3f, 0.15f);
    ASSERT_TRUE(found);
    EXPECT_GE(clearance(found->center, crescent), 0.15f);
    EXPECT_FALSE(EyeCollider::from_geometry(crescent, {}, 0.3f, 0.25f));  // the band is 0.4 wide
    EXPECT_FALSE(EyeCollider::from_geometry({}, {}, 0.3f, 0.0f));
}

TEST(EyesStroke, OutlineIsTheLargerClosedCentreLine) {
    std::vector<Point> points;
    Indices indices;
    add_ring(points, indices, circle({0, 0}, 1.0f, 12));
    add_ring(points, indices, circle({5, 0}, 2.0f, 12));
    const auto outline = outline_boundary(points, indices);
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->size(), 12u);  // the closing point is not repeated
    // A centre at x = 5 shows that the loop of radius 2 was chosen, though it has as many points
    // as the other.
    EXPECT_NEAR(polygon_center(*outline).x, 5.0f, 1e-4f);
    EXPECT_EQ(stroke_centerline_segments(points, indices).size(), 24u);

    // An open line of three quads still makes a loop of its four centre-line points.
    std::vector<Point> open_points;
    Indices open_indices;
    add_ring(open_points, open_indices, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Keeping 18 indices leaves three quads of six and drops the edge from (0, 1) back to (0, 0).
    open_indices.resize(18);
    const auto open = outline_boundary(open_points, open_indices);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->size(), 4u);
    EXPECT_TRUE(EyeCollider::from_boundary(*open, 0.25f, 0.1f));

    // Groups that are not quads are skipped; fewer than six indices make no loop.
    EXPECT_TRUE(stroke_centerline_segments(points, Indices{0, 1, 2, 3, 4, 5}).empty());
    EXPECT_FALSE(outline_boundary(points, Indices{0, 1, 2}));
}

// The ratio 0.05 gives a radius of sqrt(0.05 / pi), about 0.126, so the smaller 0.05 becomes the
// required clearance.
EyeCollider square_eye() { return *EyeCollider::from_region_mesh(kSquare, kSquareTriangles, 0.05f, 0.05f); }

TEST(EyesPupil, ClipsTheDiscToTheEye) {
    const EyeCollider eye = square_eye();  // radius 0.126 about (0.5, 0.5)
    struct Case {
        const char* what;
        Point centre;
        std::size_t points;
        std::size_t indices;
    };
    // A disc wholly inside one triangle stays a 24-gon, and a fan over 24 points has 22 triangles
    // or 66 indices. The zeros in the middle row are not used, since that case is checked by its
    // fans.
    for (const Case& c :
         {Case{"inside the lower triangle", {0.7f, 0.25f}, 24, 66},
          Case{"over both triangles", {0.5f, 0.5f}, 0, 0}, Case{"outside", {3.0f, 3.0f}, 0, 0}}) {
        const PupilGeometry g = clipped_pupil_geometry(eye, c.centre);
        if (std::string_view(c.what) == "over both triangles") {
            // Two pieces, each fanned from its own first point.
            ASSERT_GE(g.points.size(), 6u);
            std::size_t fans = 0;
            // All triangles of a fan start with the same index, so a change of the first index
            // marks the next piece.
            for (std::size_t i = 0; i < g.indices.size(); i += 3)
                if (i == 0 || g.indices[i] != g.indices[i - 3]) ++fans;
            EXPECT_EQ(fans, 2u);
            continue;
        }
        EXPECT_EQ(g.points.size(), c.points) << c.what;
        EXPECT_EQ(g.indices.size(), c.indices) << c.what;
    }

    // Clip segments that miss the disc keep the whole 24-gon; one through its middle halves it.
    EyeCollider segmented = eye;
    // With clip segments set, the triangles no longer cut the disc: about this centre they would
    // split it along the diagonal. The segment lies at y = -1, well below the disc.
    segmented.clip_segments = std::vector<Segment>{{Point{-1, -1}, Point{2, -1}}};
    EXPECT_EQ(clipped_pupil_geometry(segmented, eye.center).indices.size(), 66u);
    segmented.clip_segments = std::vector<Segment>{{Point{0.5f, -1}, Point{0.5f, 2}}};
    // The centre decides which side of a segment is kept. The old one lies on the line x = 0.5 and
    // could not choose, so it moves to the left.
    segmented.center = {0.2f, 0.5f};
    const PupilGeometry half = clipped_pupil_geometry(segmented, {0.5f, 0.5f});
    // Points are stored relative to the pupil's centre, so staying left of x = 0.5 means x of at
    // most 0, give or take rounding.
    for (const auto& p : half.points) EXPECT_LE(p[0], 1e-6f);
}

// Skipping triangles the disc cannot reach must give exactly what clipping every triangle gives.
TEST(EyesPupil, SkippedTrianglesWouldHaveClippedToNothing) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f), size(0.001f, 0.5f);
    for (int round = 0; round < 400; ++round) {
        const Point corner{coordinate(random), coordinate(random)};
        const float s = size(random);
        EyeCollider eye;
        eye.triangles = {
            {corner, corner + Point{s, 0.0f}, corner + Point{coordinate(random) * s, 1e-3f * s}}};
        // Radii and positions vary enough that some discs reach the very flat triangle and others
        // miss it.
        eye.pupil_radius = size(random);
        const Point centre{coordinate(random), coordinate(random)};
        PupilGeometry expected;
        const Triangle& t = eye.triangles[0];
        // The mean of the corners lies inside the triangle, so it names the side to keep for all
        // three edges.
        const Point inner = (t[0] + t[1] + t[2]) / 3.0f;
        // The 24 points must match the disc that clipped_pupil_geometry builds, or the index
        // counts would differ for reasons other than skipping.
        std::vector<Point> piece = circle(centre, eye.pupil_radius, 24);
        piece = clip_polygon_to_half_plane(piece, t[0], t[1], inner);
        piece = clip_polygon_to_half_plane(piece, t[1], t[2], inner);
        piece = clip_polygon_to_half_plane(piece, t[2], t[0], inner);
        // Fewer than three points enclose no area and add nothing, which is the result a skipped
        // triangle must have.
        if (piece.size() >= 3) append_polygon_geometry(expected.points, expected.indices, piece, centre);
        EXPECT_EQ(clipped_pupil_geometry(eye, centre).indices.size(), expected.indices.size()) << round;
    }
}

TEST(EyesPupil, HalfPlaneKeepsTheReferenceSideAndCopiesOnDegenerateLines) {
    const std::vector<Point> triangle{{0, 0}, {2, 0}, {0, 2}};
    // Two equal points define no line, so the polygon comes back unchanged; in the next check the
    // reference point lies on the line and names no side.
    EXPECT_EQ(clip_polygon_to_half_plane(triangle, {1, 1}, {1, 1}, {0, 0}), triangle);
    EXPECT_EQ(clip_polygon_to_half_plane(triangle, {1, -5}, {1, 5}, {1, 0}), triangle);
    const auto left = clip_polygon_to_half_plane(triangle, {1, -5}, {1, 5}, {0, 0});
    // The edge from (2, 0) to (0, 2) meets x = 1 at (1, 1), which together with (1, 0) replaces
    // the corner that was cut off.
    EXPECT_EQ(left, (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 2}}));
    // Touching the line at a vertex keeps that vertex.
    const auto touching = clip_polygon_to_half_plane(triangle, {2, -5}, {2, 5}, {0, 0});
    EXPECT_EQ(touching, triangle);
}

TEST(EyesPupil, FollowsTheGazeToTheRimThroughTheWorldTransform) {
    const float r = 1.0f, m = 0.2f;
    std::vector<Point> boundary = circle({0, 0}, r, 256);
    const EyePupil pupil{*EyeCollider::from_geometry(boundary, {}, 0.4f, m), engine::Entity{}};
    // The travel distances below are measured from the origin, so they hold only if the collider's
    // centre lies there.
    ASSERT_NEAR(glm::length(pupil.collider.center), 0.0f, 1e-5f);

    // A gaze of length 3 still stops at r - m = 0.8, so only its direction counts. The tolerance
    // covers the gap between the 256-gon and a true circle.
    const Point right = pupil.position_for_world_gaze({3.0f, 0.0f}, glm::mat4(1.0f));
    EXPECT_NEAR(right.x, r - m, 2e-3f);
    EXPECT_NEAR(right.y, 0.0f, 1e-5f);
    // Mirrored drawing: a gaze to the right moves the pupil to local -x, which shows on the right.
    const glm::mat4 mirrored = glm::scale(glm::translate(glm::mat4(1.0f), {4, 5, 0}), {-1, 1, 1});
    // The transform also moves the eye by (4, 5), which must not affect a direction.
    const Point flipped = pupil.position_for_world_gaze({1.0f, 0.0f}, mirrored);
    EXPECT_NEAR(flipped.x, -(r - m), 2e-3f);

    const float inf = std::numeric_limits<float>::infinity();
    // A zero scale on x cannot be inverted, so no local direction exists for this transform.
    const glm::mat4 flat = glm::scale(glm::mat4(1.0f), {0, 1, 1});
    // A zero, infinite or NaN gaze gives no direction either; in each case the pupil rests at the
    // centre.
    for (const auto& [gaze, world] :
         {std::pair{glm::vec2(0, 0), glm::mat4(1.0f)}, std::pair{glm::vec2(inf, 1), glm::mat4(1.0f)},
          std::pair{glm::vec2(std::nanf(""), 0), glm::mat4(1.0f)}, std::pair{glm::vec2(1, 0), flat}})
        EXPECT_EQ(pupil.position_for_world_gaze(gaze, world), pupil.collider.center);
}

TEST(EyesPupil, StaysClearOfTheRimOfRandomStarEyes) {
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> radius(0.4f, 1.0f), angle(0.0f, 2.0f * kPi);
    for (int eye = 0; eye < 40; ++eye) {
        // Fourteen spokes at even angles with lengths from 0.4 to 1 make outlines that are often
        // not convex, where a straight path to the rim can pass close to an inward corner.
        std::vector<Point> star;
        for (int k = 0; k < 14; ++k) {
            const float a = 2.0f * kPi * static_cast<float>(k) / 14.0f;
            star.push_back(radius(random) * Point{std::cos(a), std::sin(a)});
        }
        const auto collider = EyeCollider::from_boundary(star, 0.1f, 0.08f);
        ASSERT_TRUE(collider) << "eye " << eye;
        const EyePupil pupil{*collider, engine::Entity{}};
        for (int gaze = 0; gaze < 8; ++gaze) {
            const float a = angle(random);
            const Point at = pupil.position_for_world_gaze({std::cos(a), std::sin(a)}, glm::mat4(1.0f));
            // Clearance is minus infinity outside the outline, so this check also proves that the
            // pupil's centre stays inside.
            EXPECT_GE(clearance(at, star), collider->min_clearance - 1e-4f) << "eye " << eye << " gaze " << a;
        }
    }
}

}  // namespace

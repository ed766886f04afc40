// Pupil discs clipped to their eye, and the gaze placement of their centre.
#include "zandrel_client/eyes/pupil.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/matrix.hpp>

namespace zandrel_client::eyes {
namespace {

// Draws a pupil as a 24-sided disc cut to its eye, and finds where its centre goes for a gaze.
// clipped_pupil_geometry cuts the disc by the collider's clip segments when it has them, otherwise
// by each triangle in turn, gathering the pieces in one mesh. Its points are relative to the
// pupil's centre, so the mesh has to be placed there. position_for_world_gaze yields such a
// centre, pushed from the rest centre towards the outline.
constexpr int kDiscPoints = 24;

std::vector<Point> pupil_disc(Point centre, float radius) {
    std::vector<Point> disc;
    disc.reserve(kDiscPoints);
    for (int k = 0; k < kDiscPoints; ++k) {
        // Steps of 15 degrees, counter-clockwise with y up; the first point is not repeated at the
        // end.
        const float theta = static_cast<float>(k) * 2.0f * kPi / static_cast<float>(kDiscPoints);
        disc.push_back(centre + radius * Point{std::cos(theta), std::sin(theta)});
    }
    return disc;
}

// Positive to the left of a→b. The value is the distance from the line times the edge length, so a
// tolerance on it means a shorter distance for a longer edge.
float side_of(Point p, Point a, Point b) {
    const Point d = b - a;
    return (p.y - a.y) * d.x - (p.x - a.x) * d.y;
}

// Whether clipping the disc to the triangle certainly leaves nothing: the disc's box lies beyond the
// triangle's box by more than the clipper's tolerance lets a point stray outside. The tolerance lets
// points within eps / |edge| beyond each edge stay; the region so kept grows about the incentre, so its
// corners move at most longest edge × that distance / inradius. A degenerate edge (which the clipper
// skips) disables the shortcut, so the result always equals clipping.
bool disc_misses_triangle(Point centre, float radius, const Triangle& t, Point inner) {
    float longest = 0.0f, perimeter = 0.0f, shortest = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        const Point a = t[k], b = t[(k + 1) % 3];
        if (!(std::fabs(side_of(inner, a, b)) > kEpsilon)) return false;
        const Point d = b - a;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        longest = std::max(longest, length);
        shortest = std::min(shortest, length);
        perimeter += length;
    }
    const Point u = t[1] - t[0], v = t[2] - t[0];
    // Twice the area over the perimeter: sides 3, 4 and 5 give 12 / 12 = 1.
    const float inradius = std::fabs(u.x * v.y - u.y * v.x) / perimeter;
    if (!(shortest > 0.0f && inradius > 0.0f)) return false;
    // Twice the bound described above, so that doubt leads to clipping rather than to a dropped
    // piece.
    const float slack = 2.0f * longest * (kEpsilon / shortest) / inradius;
    if (!std::isfinite(slack)) return false;
    const Point lo = glm::min(glm::min(t[0], t[1]), t[2]) - slack;
    const Point hi = glm::max(glm::max(t[0], t[1]), t[2]) + slack;
    return centre.x - radius > hi.x || centre.x + radius < lo.x || centre.y - radius > hi.y ||
           centre.y + radius < lo.y;
}

}  // namespace

namespace {

// One clipping step into `out` (cleared first), so that a chain of steps can reuse two buffers.
void clip_into(std::span<const Point> polygon, Point a, Point b, Point reference, std::vector<Point>& out) {
    // The output must not be the buffer that the polygon views, since it is emptied before the
    // polygon is read.
    out.clear();
    const float side_of_reference = side_of(reference, a, b);
    // With the reference on the line there is no side to keep, so the polygon passes through
    // uncut.
    if (std::fabs(side_of_reference) <= kEpsilon) {
        out.assign(polygon.begin(), polygon.end());
        return;
    }
    if (polygon.empty()) return;
    // Makes the reference's side positive, so the order of a and b does not matter.
    const float sign = side_of_reference > 0.0f ? 1.0f : -1.0f;
    Point previous = polygon.back();
    float previous_side = side_of(previous, a, b) * sign;
    for (const Point current : polygon) {
        const float current_side = side_of(current, a, b) * sign;
        const bool previous_inside = previous_side >= -kEpsilon;
        const bool current_inside = current_side >= -kEpsilon;
        // The cut point goes in before the current one, which keeps the outline in order. Sides of
        // 1 and -3 place it at 1 / 4 of the way from the previous point.
        if (previous_inside != current_inside && std::fabs(previous_side - current_side) > kEpsilon)
            out.push_back(previous + (current - previous) * (previous_side / (previous_side - current_side)));
        if (current_inside) out.push_back(current);
        previous = current;
        previous_side = current_side;
    }
}

}  // namespace

std::vector<Point> clip_polygon_to_half_plane(std::span<const Point> polygon, Point a, Point b,
                                              Point reference) {
    std::vector<Point> out;
    out.reserve(polygon.size() + 2);
    clip_into(polygon, a, b, reference, out);
    return out;
}

void append_polygon_geometry(std::vector<std::array<float, 2>>& points, std::vector<std::uint32_t>& indices,
                             std::span<const Point> polygon, Point centre) {
    // Indices start at the points already present, so several pieces can share one mesh.
    const auto first = static_cast<std::uint32_t>(points.size());
    for (const Point p : polygon) points.push_back({p.x - centre.x, p.y - centre.y});
    // A fan from the first point, which suits convex pieces: five points give three triangles. The
    // sum on the left avoids the unsigned wrap that size - 2 would have for short polygons.
    for (std::uint32_t k = 0; k + 2 < polygon.size(); ++k)
        indices.insert(indices.end(), {first, first + 1 + k, first + 2 + k});
}

PupilGeometry clipped_pupil_geometry(const EyeCollider& collider, Point centre) {
    const std::vector<Point> disc = pupil_disc(centre, collider.pupil_radius);
    PupilGeometry geometry;
    std::vector<Point> piece, scratch;
    piece.reserve(2 * disc.size());
    scratch.reserve(2 * disc.size());
    if (collider.clip_segments) {
        piece = disc;
        for (const Segment& s : *collider.clip_segments) {
            // Each segment cuts as an endless line, keeping the side of the rest centre, and the
            // swap makes the result the input of the next cut.
            clip_into(piece, s[0], s[1], collider.center, scratch);
            std::swap(piece, scratch);
        }
        if (piece.size() >= 3) append_polygon_geometry(geometry.points, geometry.indices, piece, centre);
        return geometry;
    }
    for (const Triangle& t : collider.triangles) {
        // The centroid lies inside its triangle, so it marks the side to keep for either winding.
        const Point inner{(t[0].x + t[1].x + t[2].x) / 3.0f, (t[0].y + t[1].y + t[2].y) / 3.0f};
        if (disc_misses_triangle(centre, collider.pupil_radius, t, inner)) continue;
        // Three cuts alternate between two buffers, as clip_into cannot write over its input; the
        // result ends in piece.
        clip_into(disc, t[0], t[1], inner, piece);
        clip_into(piece, t[1], t[2], inner, scratch);
        clip_into(scratch, t[2], t[0], inner, piece);
        if (piece.size() >= 3) append_polygon_geometry(geometry.points, geometry.indices, piece, centre);
    }
    return geometry;
}

Point EyePupil::position_for_world_gaze(glm::vec2 gaze, const glm::mat4& world) const {
    Point direction{0.0f, 0.0f};
    if (std::isfinite(gaze.x) && std::isfinite(gaze.y)) {
        const glm::mat4 inverse = glm::inverse(world);
        // The gaze is a direction, so only the first two columns of the inverse are used and the
        // eye's translation has no effect.
        const glm::vec4 local = gaze.x * inverse[0] + gaze.y * inverse[1];
        const Point planar{local.x, local.y};
        const float reciprocal = 1.0f / std::sqrt(planar.x * planar.x + planar.y * planar.y);
        // A zero vector gives an infinite reciprocal and an overflowing one gives zero; both leave
        // the pupil at rest.
        if (std::isfinite(reciprocal) && reciprocal > 0.0f) direction = planar * reciprocal;
    }
    if (direction == Point{0.0f, 0.0f}) return collider.center;

    float reach = 0.0f;
    for (const Point p : collider.boundary) {
        const Point d = p - collider.center;
        reach = std::max(reach, std::sqrt(d.x * d.x + d.y * d.y));
    }
    // The upper end lies beyond the farthest outline point, so it starts outside.
    float lo = 0.0f, hi = reach + collider.min_clearance;
    // Twenty halvings narrow the range to about a millionth. lo moves only to distances that keep
    // the clearance, so it is what gets returned.
    for (int step = 0; step < 20; ++step) {
        const float mid = (lo + hi) * 0.5f;
        if (clearance(collider.center + direction * mid, collider.boundary) >= collider.min_clearance)
            lo = mid;
        else
            hi = mid;
    }
    return collider.center + direction * lo;
}

}  // namespace zandrel_client::eyes

// Pupil discs clipped to their eye, and the gaze placement of their centre.
#include "zandrel_client/eyes/pupil.hpp"

#include <algorithm>
#include <cmath>

#include <glm/matrix.hpp>

namespace zandrel_client::eyes {
namespace {

constexpr int kDiscPoints = 24;

std::vector<Point> pupil_disc(Point centre, float radius) {
    std::vector<Point> disc;
    disc.reserve(kDiscPoints);
    for (int k = 0; k < kDiscPoints; ++k) {
        const float theta = static_cast<float>(k) * 2.0f * kPi / static_cast<float>(kDiscPoints);
        disc.push_back(centre + radius * Point{std::cos(theta), std::sin(theta)});
    }
    return disc;
}

}  // namespace

std::vector<Point> clip_polygon_to_half_plane(std::span<const Point> polygon, Point a, Point b,
                                              Point reference) {
    const Point d = b - a;
    const float side_of_reference = (reference.y - a.y) * d.x - (reference.x - a.x) * d.y;
    if (std::fabs(side_of_reference) <= kEpsilon) return {polygon.begin(), polygon.end()};
    const float sign = side_of_reference > 0.0f ? 1.0f : -1.0f;
    const auto side = [&](Point p) { return ((p.y - a.y) * d.x - (p.x - a.x) * d.y) * sign; };

    std::vector<Point> out;
    if (polygon.empty()) return out;
    out.reserve(polygon.size() + 2);
    Point previous = polygon.back();
    float previous_side = side(previous);
    for (const Point current : polygon) {
        const float current_side = side(current);
        const bool previous_inside = previous_side >= -kEpsilon;
        const bool current_inside = current_side >= -kEpsilon;
        if (previous_inside != current_inside && std::fabs(previous_side - current_side) > kEpsilon)
            out.push_back(previous + (current - previous) * (previous_side / (previous_side - current_side)));
        if (current_inside) out.push_back(current);
        previous = current;
        previous_side = current_side;
    }
    return out;
}

void append_polygon_geometry(std::vector<std::array<float, 2>>& points, std::vector<std::uint32_t>& indices,
                             std::span<const Point> polygon, Point centre) {
    const auto first = static_cast<std::uint32_t>(points.size());
    for (const Point p : polygon) points.push_back({p.x - centre.x, p.y - centre.y});
    for (std::uint32_t k = 0; k + 2 < polygon.size(); ++k)
        indices.insert(indices.end(), {first, first + 1 + k, first + 2 + k});
}

PupilGeometry clipped_pupil_geometry(const EyeCollider& collider, Point centre) {
    const std::vector<Point> disc = pupil_disc(centre, collider.pupil_radius);
    PupilGeometry geometry;
    if (collider.clip_segments) {
        std::vector<Point> piece = disc;
        for (const Segment& s : *collider.clip_segments)
            piece = clip_polygon_to_half_plane(piece, s[0], s[1], collider.center);
        if (piece.size() >= 3) append_polygon_geometry(geometry.points, geometry.indices, piece, centre);
        return geometry;
    }
    for (const Triangle& t : collider.triangles) {
        const Point inner{(t[0].x + t[1].x + t[2].x) / 3.0f, (t[0].y + t[1].y + t[2].y) / 3.0f};
        std::vector<Point> piece = clip_polygon_to_half_plane(disc, t[0], t[1], inner);
        piece = clip_polygon_to_half_plane(piece, t[1], t[2], inner);
        piece = clip_polygon_to_half_plane(piece, t[2], t[0], inner);
        if (piece.size() >= 3) append_polygon_geometry(geometry.points, geometry.indices, piece, centre);
    }
    return geometry;
}

Point EyePupil::position_for_world_gaze(glm::vec2 gaze, const glm::mat4& world) const {
    Point direction{0.0f, 0.0f};
    if (std::isfinite(gaze.x) && std::isfinite(gaze.y)) {
        const glm::mat4 inverse = glm::inverse(world);
        const glm::vec4 local = gaze.x * inverse[0] + gaze.y * inverse[1];
        const Point planar{local.x, local.y};
        const float reciprocal = 1.0f / std::sqrt(planar.x * planar.x + planar.y * planar.y);
        if (std::isfinite(reciprocal) && reciprocal > 0.0f) direction = planar * reciprocal;
    }
    if (direction == Point{0.0f, 0.0f}) return collider.center;

    float reach = 0.0f;
    for (const Point p : collider.boundary) {
        const Point d = p - collider.center;
        reach = std::max(reach, std::sqrt(d.x * d.x + d.y * d.y));
    }
    float lo = 0.0f, hi = reach + collider.min_clearance;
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

// Eye outlines and the placement of a pupil's rest centre inside them.
#include "zandrel_client/eyes/eye_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

namespace zandrel_client::eyes {
namespace {

// Builds eye colliders: an outline with its triangles, the pupil radius and a rest centre.
// from_region_mesh checks a fill mesh and walks its boundary edges into one loop, while
// from_boundary takes an outline and fans triangles about its centroid; both end in from_geometry,
// which looks for a centre with enough clearance. Input that fails a check gives nullopt rather
// than a partial collider. Stroke meshes are read separately, six indices per quad, and
// outline_boundary turns them into an outline.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Twice the signed area of the triangle (origin, a, b), positive when b lies counter-clockwise of
// a with y up.
float cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

float distance_squared(Point a, Point b) {
    const Point d = a - b;
    return d.x * d.x + d.y * d.y;
}

// Squared, so the nearest edge needs one square root (the root keeps the order of its arguments).
float segment_distance_squared(Point p, Point a, Point b) {
    const Point e = b - a;
    const float ee = e.x * e.x + e.y * e.y;
    // An edge this short is treated as a point, which avoids dividing by a length near zero.
    if (ee <= kEpsilon) return distance_squared(p, a);
    const Point ap = p - a;
    // The clamp keeps the nearest point on the segment. For a = (0, 0), b = (4, 0) and p = (6, 3),
    // t is 1.5 and becomes 1, so the result is 4 + 9 = 13.
    const float t = std::clamp((ap.x * e.x + ap.y * e.y) / ee, 0.0f, 1.0f);
    return distance_squared(p, a + t * e);
}

bool ratio_in_range(float ratio) { return std::isfinite(ratio) && ratio > 0.0f && ratio < 1.0f; }

// Steps shared by the region constructors: the triangles and their total unsigned area.
struct RegionArea {
    std::vector<Triangle> triangles;
    float area = 0.0f;
};

std::optional<RegionArea> region_area(std::span<const Point> points, std::span<const std::uint32_t> indices,
                                      float pupil_area_ratio) {
    if (!ratio_in_range(pupil_area_ratio)) return std::nullopt;
    if (indices.empty() || indices.size() % 3 != 0) return std::nullopt;
    auto triangles = region_triangles(points, indices);
    if (!triangles) return std::nullopt;
    float area = 0.0f;
    // Each area is taken unsigned, so triangles of opposite winding do not cancel.
    for (const Triangle& t : *triangles) area += std::fabs(0.5f * cross(t[1] - t[0], t[2] - t[0]));
    if (!std::isfinite(area) || area <= kEpsilon) return std::nullopt;
    return RegionArea{std::move(*triangles), area};
}

// Solves pi · r² = ratio · area: a ratio of 0.25 and an area of 4 pi give a radius of 1.
float radius_of(float pupil_area_ratio, float area) { return std::sqrt(pupil_area_ratio * area / kPi); }

// Accepts two triangles sharing the edge q[1]–q[2], such as 0 1 2 2 1 3. q[3] and q[4] need no
// range check because they equal checked entries.
bool quad_shape(std::span<const std::uint32_t> q, std::size_t point_count) {
    return q[2] == q[3] && q[1] == q[4] && q[0] < point_count && q[1] < point_count && q[2] < point_count &&
           q[5] < point_count;
}

// Joins the midpoints of the two end edges. Corners (0, 1), (0, -1), (4, 1), (4, -1) in the order
// 0 1 2 2 1 3 give the segment (0, 0) to (4, 0).
Segment quad_segment(std::span<const Point> p, std::span<const std::uint32_t> q) {
    return {(p[q[0]] + p[q[1]]) * 0.5f, (p[q[2]] + p[q[5]]) * 0.5f};
}

}  // namespace

// The sign tells the winding, positive for counter-clockwise with y up, so callers wanting a size
// take the absolute value. The modulo supplies the closing edge.
float polygon_area(std::span<const Point> points) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < points.size(); ++i) sum += cross(points[i], points[(i + 1) % points.size()]);
    return sum * 0.5f;
}

Point polygon_center(std::span<const Point> points) {
    const float area = polygon_area(points);
    // A flat outline has no usable area to divide by, so the mean of its points stands in. The
    // points must not be empty, as their count is a divisor.
    if (std::fabs(area) <= kEpsilon) {
        Point sum{0.0f, 0.0f};
        for (const Point p : points) sum += p;
        return sum / static_cast<float>(points.size());
    }
    Point sum{0.0f, 0.0f};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point a = points[i], b = points[(i + 1) % points.size()];
        // The edge weights carry the same sign as the area divided by below, so either winding
        // gives the same centre.
        sum += cross(a, b) * (a + b);
    }
    return sum / (6.0f * area);
}

// Gives the distance to the nearest edge for a point inside, and minus infinity for one outside,
// so a single comparison with the wanted clearance also tests for being inside.
float clearance(Point point, std::span<const Point> polygon) {
    if (polygon.empty()) return -kInfinity;
    // Each edge runs from the previous point to the current one; the first edge closes the loop.
    bool inside = false;
    Point a = polygon.back();
    for (const Point b : polygon) {
        // One end is strictly above and the other is not, so a vertex level with the point is not
        // counted twice, and a horizontal edge never reaches the division.
        if ((a.y > point.y) != (b.y > point.y)) {
            const float x_cross = (point.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x;
            if (x_cross > point.x) inside = !inside;
        }
        a = b;
    }
    if (!inside) return -kInfinity;
    float best = kInfinity;
    a = polygon.back();
    for (const Point b : polygon) {
        const float d = segment_distance_squared(point, a, b);
        if (!std::isnan(d)) best = std::min(best, d);
        a = b;
    }
    return std::sqrt(best);
}

// One bad index or one triangle that is too thin rejects the whole mesh. One or two leftover
// indices are ignored here; region_area refuses them beforehand.
std::optional<std::vector<Triangle>> region_triangles(std::span<const Point> points,
                                                      std::span<const std::uint32_t> indices) {
    std::vector<Triangle> triangles;
    triangles.reserve(indices.size() / 3);
    for (std::size_t i = 0; i + 3 <= indices.size(); i += 3) {
        const std::uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
        if (ia >= points.size() || ib >= points.size() || ic >= points.size()) return std::nullopt;
        const Point a = points[ia], b = points[ib], c = points[ic];
        const float area = 0.5f * ((c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y));
        // Written as a negation so that a NaN area is rejected too.
        if (!(std::fabs(area) > kEpsilon)) return std::nullopt;
        triangles.push_back({a, b, c});
    }
    return triangles;
}

std::optional<std::vector<Point>> region_boundary(std::span<const Point> points,
                                                  std::span<const std::uint32_t> indices) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> edge_uses;
    for (std::size_t i = 0; i + 3 <= indices.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t u = indices[i + k], v = indices[i + (k + 1) % 3];
            // The ordered pair makes an edge the same from both of its triangles. In 0 1 2 2 1 3
            // the edge 1–2 is counted twice and the other four once, which leaves the outline 0,
            // 1, 3, 2.
            ++edge_uses[std::minmax(u, v)];
        }
    }
    std::map<std::uint32_t, std::vector<std::uint32_t>> neighbours;
    for (const auto& [edge, uses] : edge_uses) {
        if (uses != 1) continue;
        neighbours[edge.first].push_back(edge.second);
        neighbours[edge.second].push_back(edge.first);
    }
    if (neighbours.size() < 3) return std::nullopt;
    // Two neighbours per vertex make the walk below unambiguous; an outline that touches itself at
    // a vertex is refused here.
    for (const auto& [vertex, list] : neighbours)
        if (list.size() != 2) return std::nullopt;

    const std::uint32_t start = neighbours.begin()->first;
    std::vector<std::uint32_t> loop{start};
    std::unordered_set<std::uint32_t> seen{start};
    std::uint32_t previous = start;
    // The walk goes from the lowest vertex towards its lower neighbour, so the direction of the
    // outline does not depend on the winding of the triangles.
    std::uint32_t next = neighbours[start].front();
    while (next != start) {
        if (!seen.insert(next).second) return std::nullopt;
        loop.push_back(next);
        const auto& list = neighbours[next];
        const auto onward =
            std::find_if(list.begin(), list.end(), [&](std::uint32_t n) { return n != previous; });
        if (onward == list.end()) return std::nullopt;
        previous = next;
        next = *onward;
    }
    // Vertices left over belong to another loop, so a mesh with a hole or with separate parts is
    // refused.
    if (loop.size() != neighbours.size()) return std::nullopt;

    std::vector<Point> outline;
    outline.reserve(loop.size());
    for (const std::uint32_t index : loop) {
        if (index >= points.size()) return std::nullopt;
        outline.push_back(points[index]);
    }
    return outline;
}

std::vector<Segment> stroke_centerline_segments(std::span<const Point> points,
                                                std::span<const std::uint32_t> indices) {
    std::vector<Segment> segments;
    for (std::size_t i = 0; i + 6 <= indices.size(); i += 6) {
        // Quads of another shape are skipped, and the rest still give segments.
        const auto quad = indices.subspan(i, 6);
        if (quad_shape(quad, points.size())) segments.push_back(quad_segment(points, quad));
    }
    return segments;
}

std::optional<std::vector<Point>> outline_boundary(std::span<const Point> points,
                                                   std::span<const std::uint32_t> indices) {
    if (indices.size() < 6) return std::nullopt;
    // Compared with squared distances, so points up to 1e-4 apart are joined.
    constexpr float kJoin = 1e-8f;
    std::vector<std::vector<Point>> loops;
    std::vector<Point> current;
    // Ends the current loop: a last point that repeats the first is dropped, because the polygon
    // functions close the loop themselves, and fewer than three points are discarded. The clear
    // makes the moved-from vector usable again.
    const auto close = [&] {
        if (current.size() >= 2 && distance_squared(current.front(), current.back()) <= kJoin)
            current.pop_back();
        if (current.size() > 2) loops.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t i = 0; i + 6 <= indices.size(); i += 6) {
        const auto quad = indices.subspan(i, 6);
        if (!quad_shape(quad, points.size())) continue;
        const auto [start, end] = quad_segment(points, quad);
        // A gap between the last point and the next segment starts a new loop.
        if (!current.empty() && distance_squared(current.back(), start) > kJoin) close();
        if (current.empty()) current.push_back(start);
        current.push_back(end);
    }
    close();

    const std::vector<Point>* best = nullptr;
    float best_area = 0.0f;
    for (const auto& loop : loops) {
        const float area = std::fabs(polygon_area(loop));
        // The largest loop wins, so of the two edges of a ring the outer one is taken; of equal
        // areas the later is kept.
        if (best == nullptr || !(area < best_area)) {
            best = &loop;
            best_area = area;
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

// Tries the centroid first, then the best point of a grid, then refines that point step by step.
// The centroid alone is not enough, because in a crescent it can lie outside the outline.
std::optional<EyeCollider> EyeCollider::from_geometry(std::vector<Point> boundary,
                                                      std::vector<Triangle> triangles, float pupil_radius,
                                                      float min_clearance) {
    // An empty outline has no centroid (it would divide by zero points); it has no inside either.
    if (boundary.empty()) return std::nullopt;
    // Moves the outline and triangles out, so nothing may read them after the call; both uses
    // return at once.
    const auto made = [&](Point centre) {
        return EyeCollider{std::move(boundary), std::move(triangles), std::nullopt, centre,
                           pupil_radius,        min_clearance};
    };
    const Point centroid = polygon_center(boundary);
    if (clearance(centroid, boundary) >= min_clearance) return made(centroid);

    Point lo = boundary.front(), hi = boundary.front();
    for (const Point p : boundary) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    const Point size = hi - lo;
    Point best{0.0f, 0.0f};
    float best_clearance = -kInfinity;
    for (int i = 0; i <= 32; ++i) {
        for (int j = 0; j <= 32; ++j) {
            // 0.03125 is 1/32, so 33 samples per axis span the bounding box from edge to edge.
            const Point sample{static_cast<float>(i) * size.x * 0.03125f + lo.x,
                               static_cast<float>(j) * size.y * 0.03125f + lo.y};
            const float c = clearance(sample, boundary);
            if (c > best_clearance) {
                best = sample;
                best_clearance = c;
            }
        }
    }
    // No sample fell inside the outline, so there is no point to refine.
    if (best_clearance == -kInfinity) return std::nullopt;

    // Scales the diagonals to unit length so that all eight directions move equally far.
    const float d = 1.0f / std::sqrt(2.0f);
    const std::array<Point, 9> directions{Point{0.0f, 0.0f}, Point{1.0f, 0.0f},  Point{-1.0f, 0.0f},
                                          Point{0.0f, 1.0f}, Point{0.0f, -1.0f}, Point{d, d},
                                          Point{d, -d},      Point{-d, d},       Point{-d, -d}};
    float step = std::max(size.x, size.y) * 0.25f;
    Point p = best;
    for (int pass = 0; pass < 16; ++pass) {
        std::size_t winner = 0;
        float winner_clearance = -kInfinity;
        for (std::size_t k = 0; k < directions.size(); ++k) {
            // p itself is evaluated as it is: a non-finite step must not move it through 0 · step.
            const float c = clearance(k == 0 ? p : p + step * directions[k], boundary);
            // The strict comparison lets p win ties, so on level ground the step shrinks instead
            // of the point drifting.
            if (k == 0 || c > winner_clearance) {
                winner = k;
                winner_clearance = c;
            }
        }
        if (winner == 0)
            step *= 0.5f;
        else
            p = p + step * directions[winner];
    }
    if (clearance(p, boundary) >= min_clearance) return made(p);
    return std::nullopt;
}

std::optional<EyeCollider> EyeCollider::from_region_mesh(std::span<const Point> points,
                                                         std::span<const std::uint32_t> indices,
                                                         float pupil_area_ratio, float max_clearance) {
    if (!(std::isfinite(max_clearance) && max_clearance > 0.0f)) return std::nullopt;
    auto region = region_area(points, indices, pupil_area_ratio);
    if (!region) return std::nullopt;
    auto boundary = region_boundary(points, indices);
    if (!boundary) return std::nullopt;
    const float radius = radius_of(pupil_area_ratio, region->area);
    // The clearance asked for never exceeds the radius, so a small pupil needs only room for
    // itself.
    return from_geometry(std::move(*boundary), std::move(region->triangles), radius,
                         std::min(max_clearance, radius));
}

std::optional<EyeCollider> EyeCollider::from_boundary(std::span<const Point> boundary, float pupil_area_ratio,
                                                      float max_clearance) {
    if (!ratio_in_range(pupil_area_ratio) || !(std::isfinite(max_clearance) && max_clearance > 0.0f))
        return std::nullopt;
    const float area = std::fabs(polygon_area(boundary));
    if (!std::isfinite(area) || area <= kEpsilon) return std::nullopt;
    const Point centre = polygon_center(boundary);
    std::vector<Triangle> fan;
    fan.reserve(boundary.size());
    // One triangle per edge, the modulo adding the one between the last point and the first.
    for (std::size_t i = 0; i < boundary.size(); ++i)
        fan.push_back({centre, boundary[i], boundary[(i + 1) % boundary.size()]});
    const float radius = std::sqrt(area * pupil_area_ratio / kPi);
    return from_geometry(std::vector<Point>(boundary.begin(), boundary.end()), std::move(fan), radius,
                         std::min(max_clearance, radius));
}

std::optional<float> EyeCollider::pupil_radius_from_region_mesh(std::span<const Point> points,
                                                                std::span<const std::uint32_t> indices,
                                                                float pupil_area_ratio) {
    // The boundary is not walked here, so a mesh whose outline from_region_mesh refuses can still
    // give a radius.
    auto region = region_area(points, indices, pupil_area_ratio);
    if (!region) return std::nullopt;
    return radius_of(pupil_area_ratio, region->area);
}

// Everything that holds a position must move, including the clip segments, which replace the
// triangles in clipping when set. Radius and clearance are distances and stay.
EyeCollider EyeCollider::translated(const EyeCollider& collider, Point offset) {
    EyeCollider moved = collider;
    for (Point& p : moved.boundary) p += offset;
    for (Triangle& t : moved.triangles)
        for (Point& p : t) p += offset;
    if (moved.clip_segments)
        for (Segment& s : *moved.clip_segments)
            for (Point& p : s) p += offset;
    moved.center += offset;
    return moved;
}

}  // namespace zandrel_client::eyes

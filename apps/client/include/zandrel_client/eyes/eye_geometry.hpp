// Eye shapes for pupils: outlines of region meshes and stroke ribbons, distances to an outline, and
// the collider that keeps a pupil inside its eye. Single precision throughout; failures are absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

namespace zandrel_client::eyes {

using Point = glm::vec2;
using Triangle = std::array<Point, 3>;
using Segment = std::array<Point, 2>;

inline constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
inline constexpr float kPi = 3.1415927f;

// Signed shoelace area; positive for counter-clockwise order.
float polygon_area(std::span<const Point> points);
// Area centroid, or the mean of the points when the area is within epsilon of zero (never empty).
Point polygon_center(std::span<const Point> points);
// Distance to the nearest edge for a point strictly inside (even-odd); minus infinity outside or for
// an empty polygon, never a negative distance.
float clearance(Point point, std::span<const Point> polygon);

std::optional<std::vector<Triangle>> region_triangles(std::span<const Point> points,
                                                      std::span<const std::uint32_t> indices);
// The one closed outline of a region mesh; none when the boundary is not a single simple loop.
std::optional<std::vector<Point>> region_boundary(std::span<const Point> points,
                                                  std::span<const std::uint32_t> indices);
// One centre-line segment per well-formed quad [q0, q1, q2, q2, q1, q5] of a stroke ribbon.
std::vector<Segment> stroke_centerline_segments(std::span<const Point> points,
                                                std::span<const std::uint32_t> indices);
// The largest closed centre-line loop of a stroke ribbon.
std::optional<std::vector<Point>> outline_boundary(std::span<const Point> points,
                                                   std::span<const std::uint32_t> indices);

struct EyeCollider {
    std::vector<Point> boundary;
    std::vector<Triangle> triangles;
    // When present the pupil is clipped against these lines instead of the triangles.
    std::optional<std::vector<Segment>> clip_segments;
    Point center{0.0f, 0.0f};  // the pupil's rest centre, with at least min_clearance inside boundary
    float pupil_radius = 0.0f;
    float min_clearance = 0.0f;

    // Finds a centre with enough clearance: the centroid, else a grid search refined by a hill climb.
    static std::optional<EyeCollider> from_geometry(std::vector<Point> boundary,
                                                    std::vector<Triangle> triangles, float pupil_radius,
                                                    float min_clearance);
    static std::optional<EyeCollider> from_region_mesh(std::span<const Point> points,
                                                       std::span<const std::uint32_t> indices,
                                                       float pupil_area_ratio, float max_clearance);
    static std::optional<EyeCollider> from_boundary(std::span<const Point> boundary, float pupil_area_ratio,
                                                    float max_clearance);
    // The radius of a disc covering pupil_area_ratio of the region's area.
    static std::optional<float> pupil_radius_from_region_mesh(std::span<const Point> points,
                                                              std::span<const std::uint32_t> indices,
                                                              float pupil_area_ratio);
    static EyeCollider translated(const EyeCollider& collider, Point offset);

    friend bool operator==(const EyeCollider&, const EyeCollider&) = default;
};

}  // namespace zandrel_client::eyes

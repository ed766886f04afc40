// The pupil drawn over an eye: its disc clipped to the eye, and where its centre goes for a gaze.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/ecs/entity.hpp"
#include "zandrel_client/eyes/eye_geometry.hpp"

namespace zandrel_client::eyes {

// Points relative to the pupil's centre; both lists empty when nothing of the pupil shows.
struct PupilGeometry {
    std::vector<std::array<float, 2>> points;
    std::vector<std::uint32_t> indices;
    friend bool operator==(const PupilGeometry&, const PupilGeometry&) = default;
};

// The part of a convex polygon on the reference point's side of the line through a and b (points on
// the line and within epsilon outside stay). A degenerate line or a reference on it copies the input.
std::vector<Point> clip_polygon_to_half_plane(std::span<const Point> polygon, Point a, Point b,
                                              Point reference);

// Appends one convex piece as a fan from its first point, its points made relative to `centre`.
void append_polygon_geometry(std::vector<std::array<float, 2>>& points, std::vector<std::uint32_t>& indices,
                             std::span<const Point> polygon, Point centre);

// The pupil disc (a 24-gon) at `centre`, clipped to the eye's triangles or, when set, its clip segments.
PupilGeometry clipped_pupil_geometry(const EyeCollider& collider, Point centre);

// Component of a pupil entity; the collider is given in the frame of the pupil's translation.
struct EyePupil {
    EyeCollider collider;
    engine::Entity owner;

    PupilGeometry clipped_geometry(Point centre) const { return clipped_pupil_geometry(collider, centre); }
    // The farthest centre along the gaze (mapped into the collider's frame by the inverse of the linear
    // part of `world`) that keeps min_clearance from the rim; the rest centre for no usable direction.
    Point position_for_world_gaze(glm::vec2 gaze, const glm::mat4& world) const;

    friend bool operator==(const EyePupil&, const EyePupil&) = default;
};

}  // namespace zandrel_client::eyes

// Collision shapes: the solid check and its outline extraction.
// Edges are keyed by endpoint bit patterns in an ordered map, so the outline order depends on the
// geometry alone.
#include "zandrel_content/derived/collision.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <map>

#include <fmt/format.h>

namespace zandrel_content::derived {
namespace {

using PointKey = std::array<std::uint32_t, 2>;
using EdgeKey = std::array<std::uint32_t, 4>;

// Both zeros are one position; every other value is its own bit pattern.
std::uint32_t coordinate_key(float value) { return value == 0.0f ? 0u : std::bit_cast<std::uint32_t>(value); }
// Positions are compared, not vertex indices, so triangles that each carry their own copy of a
// corner still share an edge.
PointKey point_key(Point p) { return {coordinate_key(p.x), coordinate_key(p.y)}; }

// How many triangle sides lie on one edge, with its end points in key order.
struct EdgeUse {
    std::uint8_t count = 0;
    BoundaryEdge points;
};

constexpr float kMinBoundaryEdge = 0.00001f;

}  // namespace

// Counts how many triangles use each edge and keeps the edges used once as the outline. A square
// cut into triangles 0,1,2 and 0,2,3 has five edges; the diagonal is counted twice, which leaves
// the four sides.
engine::Result<CollisionComponentGeometry, RegionGeometryError> CollisionComponentGeometry::from_geometry(
    RuntimeComponentGeometry geometry) {
    const auto fail = [&](std::string_view what) {
        return engine::Err(
            RegionGeometryError(fmt::format("collision geometry '{}' {}", geometry.name, what)));
    };
    const auto& vertices = geometry.vertices;
    const auto& indices = geometry.indices;

    // The index range must be settled here, because the code below indexes `used` and `vertices`
    // without a check.
    bool shape_ok = !vertices.empty() && !indices.empty() && indices.size() % 3 == 0;
    for (const Point v : vertices) shape_ok = shape_ok && std::isfinite(v.x) && std::isfinite(v.y);
    for (const std::uint32_t i : indices) shape_ok = shape_ok && i < vertices.size();
    if (!shape_ok) return fail("is invalid");

    std::vector<bool> used(vertices.size(), false);
    for (const std::uint32_t i : indices) used[i] = true;
    for (const bool u : used)
        if (!u) return fail("contains an unreferenced vertex");

    std::map<EdgeKey, EdgeUse> edges;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        const std::uint32_t tri[3] = {indices[t], indices[t + 1], indices[t + 2]};
        for (int e = 0; e < 3; ++e) {
            Point a = vertices[tri[e]];
            Point b = vertices[tri[(e + 1) % 3]];
            PointKey ka = point_key(a);
            PointKey kb = point_key(b);
            if (ka == kb) return fail("contains a degenerate edge");
            // Neighbouring triangles may walk a shared edge in opposite directions; ordering the
            // ends by key brings both to one entry. Points are swapped along with their keys, so
            // the stored direction says nothing about winding.
            if (kb < ka) {
                std::swap(ka, kb);
                std::swap(a, b);
            }
            auto [it, inserted] = edges.try_emplace(EdgeKey{ka[0], ka[1], kb[0], kb[1]});
            if (inserted) it->second.points = BoundaryEdge{a, b};
            if (it->second.count < 255) ++it->second.count;
            // After this loop each count is 1 or 2.
            if (it->second.count >= 3) return fail("has a non-manifold edge");
        }
    }

    std::vector<BoundaryEdge> boundary;
    for (const auto& [key, use] : edges)
        if (use.count == 1) boundary.push_back(use.points);
    // Inner edges are exempt from the minimum length.
    for (const BoundaryEdge& edge : boundary) {
        const Point d = edge.second - edge.first;
        if (std::sqrt(d.x * d.x + d.y * d.y) <= kMinBoundaryEdge)
            return fail("contains a boundary edge shorter than 0.00001 m");
    }
    // Happens when each edge is used twice, as when one triangle is listed two times.
    if (boundary.empty()) return fail("has no boundary edges");
    return CollisionComponentGeometry{std::move(geometry), std::move(boundary)};
}

}  // namespace zandrel_content::derived

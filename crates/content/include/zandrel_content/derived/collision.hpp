// Solid shapes for the simulation: triangles checked for collision use with their outline edges, the
// collision shapes of a prop, and the collision shapes placed in the game world.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "zandrel_content/derived/geometry.hpp"

namespace zandrel_content::manifest {
class RuntimeContent;
}

namespace zandrel_content::derived {

// An outline edge; the endpoints are ordered by their point keys and carry no direction.
struct BoundaryEdge {
    Point first{0.0f, 0.0f};
    Point second{0.0f, 0.0f};
    friend bool operator==(const BoundaryEdge&, const BoundaryEdge&) = default;
};

struct CollisionComponentGeometry {
    RuntimeComponentGeometry geometry;
    // Edges used by exactly one triangle, in ascending order of their endpoint bit patterns.
    std::vector<BoundaryEdge> boundary_edges;

    // A shape that is no sound solid is a fault of the region it came from, whichever catalog asked
    // for it, so the failure is a RegionGeometryError.
    // Checks the triangles as a solid (finite, in range, every vertex used, no degenerate or
    // non-manifold edge, a non-empty outline of edges longer than 0.00001 m) and derives its outline.
    static engine::Result<CollisionComponentGeometry, RegionGeometryError> from_geometry(
        RuntimeComponentGeometry geometry);

    friend bool operator==(const CollisionComponentGeometry&, const CollisionComponentGeometry&) = default;
};

// One collision shape in the world: shape points plus `position`, no rotation or scale.
struct PlacedCollisionGeometry {
    std::string name;
    CollisionComponentGeometry geometry;
    Point position{0.0f, 0.0f};
    friend bool operator==(const PlacedCollisionGeometry&, const PlacedCollisionGeometry&) = default;
};

// The world's collision shapes, in the order the arena rules built them; empty at start.
struct WorldCollisionGeometryCatalog {
    std::vector<PlacedCollisionGeometry> geometries;
    friend bool operator==(const WorldCollisionGeometryCatalog&,
                           const WorldCollisionGeometryCatalog&) = default;
};

// The collision regions of the prop `key`, in region order, relative to the prop's origin.
engine::Result<std::vector<CollisionComponentGeometry>, RegionGeometryError> prop_collision_geometry(
    const manifest::RuntimeContent& content, std::string_view key);

}  // namespace zandrel_content::derived

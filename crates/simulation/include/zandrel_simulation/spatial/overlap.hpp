// The narrow phase of every collision question in the simulation: triangle sets placed by a pose, whether
// they touch, and which way and how far one set must move to get out of another. Pure and deterministic,
// since the predicting client and the server must reach the same answers.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_world_data/movement.hpp"

namespace zandrel_simulation {

using zandrel_content::derived::CollisionComponentGeometry;
using zandrel_content::derived::RuntimeComponentGeometry;

// Maps a local point p to translation + p.x · x_axis + p.y · y_axis.
struct PoseTransform {
    glm::vec2 translation{0.0f, 0.0f};
    glm::vec2 x_axis{1.0f, 0.0f};
    glm::vec2 y_axis{0.0f, 1.0f};

    glm::vec2 apply(glm::vec2 local) const;
    // A world collider: placed at `position`, neither turned nor scaled.
    static PoseTransform at(glm::vec2 position);
    friend bool operator==(const PoseTransform&, const PoseTransform&) = default;
};

// −1 when the body faces away from the side the shapes were drawn for ("right" drawn, facing Left, or
// "left" drawn, facing Right); +1 otherwise, including neutral, top and down drawings.
float facing_sign(zandrel_content::derived::AuthoredFacing authored,
                  zandrel_world_data::movement::BodyFacing facing);

// A character's collision pose: at `position`, mirrored about its vertical axis by the facing sign.
PoseTransform character_pose(glm::vec2 position, zandrel_content::derived::AuthoredFacing authored,
                             zandrel_world_data::movement::BodyFacing facing);

// The hurt area's pose: mirrored by the facing sign, scaled by `scale`, then turned by `angle` radians.
// Only the entry's authored facing is read.
PoseTransform posed_hurt_transform(const zandrel_content::derived::CharacterHurtGeometry& entry,
                                   glm::vec2 position, zandrel_world_data::movement::BodyFacing facing,
                                   float scale, float angle);

// The way out: move the first set `depth` metres along the unit `direction`.
struct Separation {
    glm::vec2 direction{0.0f, 0.0f};
    float depth = 0.0f;
    friend bool operator==(const Separation&, const Separation&) = default;
};

using Triangle = std::array<glm::vec2, 3>;

std::vector<glm::vec2> transformed_points(std::span<const glm::vec2> local, const PoseTransform& pose);

// The indices must lie within `vertices` (validated geometry guarantees it).
Triangle triangle_points(std::span<const glm::vec2> vertices, const PoseTransform& pose,
                         std::array<std::uint32_t, 3> triangle);

// Separating-axis test; touching, or apart by less than a hair, counts as overlapping.
bool triangles_overlap(const Triangle& a, const Triangle& b);

// A placed triangle with its edges and its own extent along each edge's left normal (unnormalised), so
// that a pair test only projects the other triangle. The arithmetic is the same as projecting both.
struct PlacedTriangle {
    Triangle points;
    std::array<glm::vec2, 3> edges;
    std::array<float, 3> low;
    std::array<float, 3> high;
};

// A component placed once by a pose, for the many pair questions of one tick: its vertices in the world,
// its whole triangles and its outline edges (none for a component without an outline). Asking the placed
// forms gives bit for bit the answer of asking the component and its pose, since the same points come
// out. Authored hurt geometry reaches here unchecked, so a triangle naming a vertex that does not exist
// is left out rather than read past the list. The triangles' edges and extents are worked out on the
// first question that needs them (most pairs are settled by the points alone), so one placed form must
// not be asked from two threads at once.
class PlacedComponent {
  public:
    PlacedComponent() = default;
    PlacedComponent(const RuntimeComponentGeometry& component, const PoseTransform& pose);
    PlacedComponent(const CollisionComponentGeometry& component, const PoseTransform& pose);

    // Places again into the storage already held, so that a buffer reused over ticks stops allocating.
    void place(const RuntimeComponentGeometry& component, const PoseTransform& pose);
    void place(const CollisionComponentGeometry& component, const PoseTransform& pose);

    std::span<const glm::vec2> points() const { return points_; }
    bool has_triangles() const { return !whole_.empty(); }
    std::span<const PlacedTriangle> triangles() const;
    std::span<const std::pair<glm::vec2, glm::vec2>> outline() const { return outline_; }

  private:
    friend bool components_overlap(const PlacedComponent& first, const PlacedComponent& second);

    std::vector<glm::vec2> points_;
    std::vector<std::array<std::uint32_t, 3>> whole_;  // the triangles whose indices all name a point
    std::vector<std::pair<glm::vec2, glm::vec2>> outline_;
    mutable std::vector<PlacedTriangle> triangles_;
    mutable bool triangles_ready_ = false;
};

// Places every component of `set` by one pose into `out`, reusing the storage of what `out` held.
void place_components(std::span<const CollisionComponentGeometry> set, const PoseTransform& pose,
                      std::vector<PlacedComponent>& out);
void place_components(std::span<const RuntimeComponentGeometry> set, const PoseTransform& pose,
                      std::vector<PlacedComponent>& out);

// True when some triangle of `a` touches some triangle of `b`. Three indices per triangle; a remainder of
// one or two is ignored, so a component with fewer than three indices overlaps nothing.
bool components_overlap(const RuntimeComponentGeometry& a, const PoseTransform& a_pose,
                        const RuntimeComponentGeometry& b, const PoseTransform& b_pose);
bool components_overlap(const CollisionComponentGeometry& a, const PoseTransform& a_pose,
                        const CollisionComponentGeometry& b, const PoseTransform& b_pose);
bool components_overlap(const PlacedComponent& first, const PlacedComponent& second);

// Minimum translation of the set out of `other`, over the outline normals of both; empty when they do not
// overlap. Equal candidates are settled by fixed keys, never by chance.
std::optional<Separation> component_set_separation(std::span<const CollisionComponentGeometry> set,
                                                   const PoseTransform& set_pose,
                                                   const CollisionComponentGeometry& other,
                                                   const PoseTransform& other_pose);
std::optional<Separation> component_set_separation(std::span<const PlacedComponent> set,
                                                   const PlacedComponent& other);

// The deepest single-component separation of `a` out of `b`; empty when either is empty or nothing
// overlaps.
std::optional<Separation> character_separation(std::span<const CollisionComponentGeometry> a,
                                               const PoseTransform& a_pose,
                                               std::span<const CollisionComponentGeometry> b,
                                               const PoseTransform& b_pose);
std::optional<Separation> character_separation(std::span<const PlacedComponent> a,
                                               std::span<const PlacedComponent> b);

// Both lists sorted by (x, y) in IEEE total order, then compared element by element; a prefix is less.
std::weak_ordering compare_point_sets(std::span<const glm::vec2> a, std::span<const glm::vec2> b);

// The distance along `axis` from `origin` to the nearest placed vertex, 0 when one lies at or behind the
// origin, +∞ for a component without vertices. NaN projections are ignored.
float component_projection_minimum(const RuntimeComponentGeometry& component, const PoseTransform& pose,
                                   glm::vec2 origin, glm::vec2 axis);
float component_projection_minimum(const PlacedComponent& component, glm::vec2 origin, glm::vec2 axis);

// The deeper of two answers: larger depth, then smaller direction x, then y (total order); a full tie
// keeps `kept`. Shared by every "deepest" search so that all of them agree.
bool deeper_than(const Separation& candidate, const Separation& kept);

}  // namespace zandrel_simulation

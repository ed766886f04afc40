// Triangle overlap, minimum translation vectors and the poses that place character and collider polygons.
#include "zandrel_simulation/spatial/overlap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/numeric.hpp"

namespace zandrel_simulation {

namespace {

using zandrel_content::derived::AuthoredFacing;
using zandrel_world_data::movement::BodyFacing;

// In the projection's own units (edge length × distance), so it is far below a millimetre for any real edge.
constexpr float kTriangleTolerance = 0.00001f;
// Below this many points the tie-break sorts by insertion; the order is the comparator's either way.
constexpr std::size_t kInsertionSortLimit = 21;

bool point_less(const glm::vec2& a, const glm::vec2& b) {
    const auto by_x = engine::total_cmp(a.x, b.x);
    if (by_x != 0) return by_x < 0;
    return engine::total_less(a.y, b.y);
}

void stable_sort_points(std::vector<glm::vec2>& points) {
    if (points.size() < kInsertionSortLimit) {
        for (std::size_t i = 1; i < points.size(); ++i) {
            const glm::vec2 value = points[i];
            std::size_t j = i;
            for (; j > 0 && point_less(value, points[j - 1]); --j) points[j] = points[j - 1];
            points[j] = value;
        }
    } else {
        std::stable_sort(points.begin(), points.end(), point_less);
    }
}

float project(glm::vec2 edge, glm::vec2 p) { return edge.x * p.y - edge.y * p.x; }

PlacedTriangle prepare_triangle(const Triangle& t) {
    PlacedTriangle prepared{t, {t[1] - t[0], t[2] - t[1], t[0] - t[2]}, {}, {}};
    for (int e = 0; e < 3; ++e) {
        float low = project(prepared.edges[e], t[0]);
        float high = low;
        for (int i = 1; i < 3; ++i) {
            const float value = project(prepared.edges[e], t[i]);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        prepared.low[e] = low;
        prepared.high[e] = high;
    }
    return prepared;
}

// Whether some edge of `own` separates `other` from it, with the tolerance in favour of overlapping.
bool separated_by_edges_of(const PlacedTriangle& own, const PlacedTriangle& other) {
    for (int e = 0; e < 3; ++e) {
        const glm::vec2 edge = own.edges[e];
        float low = project(edge, other.points[0]);
        float high = low;
        for (int i = 1; i < 3; ++i) {
            const float value = project(edge, other.points[i]);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        if (own.low[e] - kTriangleTolerance > high || low - kTriangleTolerance > own.high[e]) return true;
    }
    return false;
}

bool prepared_triangles_overlap(const PlacedTriangle& a, const PlacedTriangle& b) {
    return !separated_by_edges_of(a, b) && !separated_by_edges_of(b, a);
}

// Whether an edge of `own` separates every one of `points` from it, so that `own` can overlap no triangle
// made of them. A triangle's extent lies within the extent of all points, so this never rejects a triangle
// that the pair test would accept; a projection that is not a number makes no claim.
bool separates_all(const PlacedTriangle& own, std::span<const glm::vec2> points) {
    for (int e = 0; e < 3; ++e) {
        const glm::vec2 edge = own.edges[e];
        float low = std::numeric_limits<float>::infinity();
        float high = -std::numeric_limits<float>::infinity();
        for (const glm::vec2& p : points) {
            const float value = project(edge, p);
            if (std::isnan(value)) return false;
            low = std::min(low, value);
            high = std::max(high, value);
        }
        if (own.low[e] - kTriangleTolerance > high || low - kTriangleTolerance > own.high[e]) return true;
    }
    return false;
}

// The lowest and highest projection of `points` on `axis`, measured from `origin`. With `nan_free` the
// caller vouches that no projection is NaN, and then the plain minimum and maximum are exactly the
// NaN-ignoring ones. A plain function over values: this is the innermost loop of every separation.
std::pair<float, float> projected_extent(std::span<const glm::vec2> points, glm::vec2 origin, glm::vec2 axis,
                                         bool nan_free) {
    const glm::vec2* p = points.data();
    const std::size_t count = points.size();
    if (nan_free) {
        float low = (p[0].x - origin.x) * axis.x + (p[0].y - origin.y) * axis.y;
        float high = low;
        for (std::size_t i = 1; i < count; ++i) {
            const float value = (p[i].x - origin.x) * axis.x + (p[i].y - origin.y) * axis.y;
            low = std::min(low, value);
            high = std::max(high, value);
        }
        return {low, high};
    }
    float low = std::numeric_limits<float>::quiet_NaN();
    float high = low;
    for (std::size_t i = 0; i < count; ++i) {
        const float value = (p[i].x - origin.x) * axis.x + (p[i].y - origin.y) * axis.y;
        low = engine::nan_min(low, value);
        high = engine::nan_max(high, value);
    }
    return {low, high};
}

// The key by which equal-depth candidates of one minimum-translation search are ordered.
struct AxisCandidate {
    glm::vec2 axis;
    Separation separation;
};

bool better_axis_candidate(const AxisCandidate& candidate, const AxisCandidate& kept) {
    const float keys_new[5] = {candidate.separation.depth, candidate.axis.x, candidate.axis.y,
                               candidate.separation.direction.x, candidate.separation.direction.y};
    const float keys_kept[5] = {kept.separation.depth, kept.axis.x, kept.axis.y, kept.separation.direction.x,
                                kept.separation.direction.y};
    for (int i = 0; i < 5; ++i) {
        const auto order = engine::total_cmp(keys_new[i], keys_kept[i]);
        if (order != 0) return order < 0;
    }
    return false;
}

// The projection minimum over `points` placed by `place`, shared by the posed and the placed forms so
// that both compute the same values in the same order.
template <class Place>
float nearest_projection(std::span<const glm::vec2> points, Place&& place, glm::vec2 origin, glm::vec2 axis) {
    float nearest = std::numeric_limits<float>::infinity();
    for (const glm::vec2& point : points) {
        const glm::vec2 p = place(point);
        nearest = engine::nan_min(nearest, (p.x - origin.x) * axis.x + (p.y - origin.y) * axis.y);
    }
    return nearest < 0.0f ? 0.0f : nearest;
}

template <class Component>
void place_all(std::span<const Component> set, const PoseTransform& pose, std::vector<PlacedComponent>& out) {
    if (out.size() > set.size()) out.resize(set.size());
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i < out.size()) {
            out[i].place(set[i], pose);
        } else {
            out.emplace_back(set[i], pose);
        }
    }
}

}  // namespace

glm::vec2 PoseTransform::apply(glm::vec2 local) const {
    return glm::vec2{translation.x + local.x * x_axis.x + local.y * y_axis.x,
                     translation.y + local.x * x_axis.y + local.y * y_axis.y};
}

PoseTransform PoseTransform::at(glm::vec2 position) {
    return PoseTransform{position, {1.0f, 0.0f}, {0.0f, 1.0f}};
}

float facing_sign(AuthoredFacing authored, BodyFacing facing) {
    const bool mirrored = (authored == AuthoredFacing::right && facing == BodyFacing::Left) ||
                          (authored == AuthoredFacing::left && facing == BodyFacing::Right);
    return mirrored ? -1.0f : 1.0f;
}

PoseTransform character_pose(glm::vec2 position, AuthoredFacing authored, BodyFacing facing) {
    return PoseTransform{position, {facing_sign(authored, facing), 0.0f}, {0.0f, 1.0f}};
}

PoseTransform posed_hurt_transform(const zandrel_content::derived::CharacterHurtGeometry& entry,
                                   glm::vec2 position, BodyFacing facing, float scale, float angle) {
    const float f = facing_sign(entry.authored_facing, facing);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float mirrored_scale = f * scale;
    return PoseTransform{position, {mirrored_scale * c, mirrored_scale * s}, {scale * -s, scale * c}};
}

std::vector<glm::vec2> transformed_points(std::span<const glm::vec2> local, const PoseTransform& pose) {
    std::vector<glm::vec2> world;
    world.reserve(local.size());
    for (const glm::vec2& point : local) world.push_back(pose.apply(point));
    return world;
}

Triangle triangle_points(std::span<const glm::vec2> vertices, const PoseTransform& pose,
                         std::array<std::uint32_t, 3> triangle) {
    return Triangle{pose.apply(vertices[triangle[0]]), pose.apply(vertices[triangle[1]]),
                    pose.apply(vertices[triangle[2]])};
}

bool triangles_overlap(const Triangle& a, const Triangle& b) {
    return prepared_triangles_overlap(prepare_triangle(a), prepare_triangle(b));
}

PlacedComponent::PlacedComponent(const RuntimeComponentGeometry& component, const PoseTransform& pose) {
    place(component, pose);
}

PlacedComponent::PlacedComponent(const CollisionComponentGeometry& component, const PoseTransform& pose) {
    place(component, pose);
}

void PlacedComponent::place(const RuntimeComponentGeometry& component, const PoseTransform& pose) {
    points_.clear();
    whole_.clear();
    outline_.clear();
    triangles_.clear();
    triangles_ready_ = false;
    for (const glm::vec2& vertex : component.vertices) points_.push_back(pose.apply(vertex));
    const std::size_t triangles = component.indices.size() / 3;
    const std::size_t vertex_count = points_.size();
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::array<std::uint32_t, 3> corners{component.indices[3 * t], component.indices[3 * t + 1],
                                                   component.indices[3 * t + 2]};
        if (corners[0] >= vertex_count || corners[1] >= vertex_count || corners[2] >= vertex_count) continue;
        whole_.push_back(corners);
    }
}

std::span<const PlacedTriangle> PlacedComponent::triangles() const {
    if (!triangles_ready_) {
        triangles_.clear();
        for (const auto& [i0, i1, i2] : whole_) {
            triangles_.push_back(prepare_triangle(Triangle{points_[i0], points_[i1], points_[i2]}));
        }
        triangles_ready_ = true;
    }
    return triangles_;
}

void PlacedComponent::place(const CollisionComponentGeometry& component, const PoseTransform& pose) {
    place(component.geometry, pose);
    for (const auto& edge : component.boundary_edges) {
        outline_.emplace_back(pose.apply(edge.first), pose.apply(edge.second));
    }
}

void place_components(std::span<const CollisionComponentGeometry> set, const PoseTransform& pose,
                      std::vector<PlacedComponent>& out) {
    place_all(set, pose, out);
}

void place_components(std::span<const RuntimeComponentGeometry> set, const PoseTransform& pose,
                      std::vector<PlacedComponent>& out) {
    place_all(set, pose, out);
}

bool components_overlap(const PlacedComponent& first, const PlacedComponent& second) {
    if (!first.has_triangles() || !second.has_triangles()) return false;
    // The answer is the same either way round (a pair overlaps when neither triangle's edges separate
    // it), and the side whose triangles are checked against the other's points comes first: when it
    // rules everything out, the other side's triangles are never worked out.
    const bool swap = first.triangles_ready_ && !second.triangles_ready_;
    const PlacedComponent& a = swap ? second : first;
    const PlacedComponent& b = swap ? first : second;
    // A reused buffer: this runs for every nearby pair of every tick. The game starts no threads of its
    // own, but a thread-local keeps the function safe wherever it is called from.
    thread_local std::vector<const PlacedTriangle*> reachable;
    // Triangles that lie wholly apart from the other component cannot overlap any of its triangles; on a
    // near miss that leaves few pairs to test. The answer is the one of testing every pair.
    reachable.clear();
    for (const PlacedTriangle& y : b.triangles()) {
        if (!separates_all(y, a.points())) reachable.push_back(&y);
    }
    if (reachable.empty()) return false;
    for (const PlacedTriangle& x : a.triangles()) {
        if (separates_all(x, b.points())) continue;
        for (const PlacedTriangle* y : reachable) {
            if (prepared_triangles_overlap(x, *y)) return true;
        }
    }
    return false;
}

bool components_overlap(const RuntimeComponentGeometry& a, const PoseTransform& a_pose,
                        const RuntimeComponentGeometry& b, const PoseTransform& b_pose) {
    if (a.indices.size() < 3 || b.indices.size() < 3) return false;
    thread_local PlacedComponent first;
    thread_local PlacedComponent second;
    first.place(a, a_pose);
    second.place(b, b_pose);
    return components_overlap(first, second);
}

bool components_overlap(const CollisionComponentGeometry& a, const PoseTransform& a_pose,
                        const CollisionComponentGeometry& b, const PoseTransform& b_pose) {
    return components_overlap(a.geometry, a_pose, b.geometry, b_pose);
}

std::optional<Separation> component_set_separation(std::span<const PlacedComponent> set,
                                                   const PlacedComponent& other) {
    const bool any_overlap = std::any_of(
        set.begin(), set.end(), [&](const PlacedComponent& part) { return components_overlap(part, other); });
    if (!any_overlap) return std::nullopt;

    // The set's points in one list; a single component (the common case) needs no copy.
    thread_local std::vector<glm::vec2> joined;
    std::span<const glm::vec2> a_points = set.front().points();
    if (set.size() > 1) {
        joined.clear();
        for (const PlacedComponent& part : set)
            joined.insert(joined.end(), part.points().begin(), part.points().end());
        a_points = joined;
    }
    if (a_points.empty()) return std::nullopt;
    const std::span<const glm::vec2> b_points = other.points();
    const glm::vec2 origin = a_points.front();

    // With every point finite and well inside the float range no projection can be NaN, and then the
    // plain minimum and maximum are exactly the NaN-ignoring ones, without a test per value.
    const auto moderate = [](std::span<const glm::vec2> points) {
        constexpr float kLimit = 1e15f;
        return std::all_of(points.begin(), points.end(),
                           [](glm::vec2 p) { return std::fabs(p.x) < kLimit && std::fabs(p.y) < kLimit; });
    };
    const bool nan_free = !b_points.empty() && moderate(a_points) && moderate(b_points);
    const auto extent = [&](std::span<const glm::vec2> points, glm::vec2 axis) {
        return projected_extent(points, origin, axis, nan_free);
    };

    std::optional<bool> tie_goes_negative;  // decided on the first exact tie, reused for every later one
    std::optional<AxisCandidate> best;
    const auto consider_edge = [&](glm::vec2 start, glm::vec2 end) {
        const glm::vec2 d = end - start;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        if (!(length > 0.0f) || !std::isfinite(length)) return;
        glm::vec2 n{-d.y / length, d.x / length};
        if (n.x < 0.0f || (n.x == 0.0f && n.y < 0.0f)) n = -n;
        if (n.x == 0.0f) n.x = 0.0f;  // −0 becomes +0 so that the total-order keys agree
        if (n.y == 0.0f) n.y = 0.0f;
        const auto [min_a, max_a] = extent(a_points, n);
        const auto [min_b, max_b] = extent(b_points, n);
        const float push_positive = engine::nan_max(max_b - min_a, 0.0f);
        const float push_negative = engine::nan_max(max_a - min_b, 0.0f);
        Separation separation;
        if (push_positive < push_negative) {
            separation = Separation{n, push_positive};
        } else if (push_negative < push_positive) {
            separation = Separation{-n, push_negative};
        } else {
            if (!tie_goes_negative) tie_goes_negative = compare_point_sets(a_points, b_points) < 0;
            separation = *tie_goes_negative ? Separation{-n, push_negative} : Separation{n, push_positive};
        }
        const AxisCandidate candidate{n, separation};
        if (!best || better_axis_candidate(candidate, *best)) best = candidate;
    };

    for (const PlacedComponent& part : set) {
        for (const auto& [start, end] : part.outline()) consider_edge(start, end);
    }
    for (const auto& [start, end] : other.outline()) consider_edge(start, end);
    if (!best) return std::nullopt;
    return best->separation;
}

std::optional<Separation> component_set_separation(std::span<const CollisionComponentGeometry> set,
                                                   const PoseTransform& set_pose,
                                                   const CollisionComponentGeometry& other,
                                                   const PoseTransform& other_pose) {
    if (set.empty()) return std::nullopt;
    // Reused from call to call, like the overlap test's buffers.
    thread_local std::vector<PlacedComponent> placed_set;
    thread_local PlacedComponent placed_other;
    place_components(set, set_pose, placed_set);
    placed_other.place(other, other_pose);
    return component_set_separation(placed_set, placed_other);
}

bool deeper_than(const Separation& candidate, const Separation& kept) {
    const auto by_depth = engine::total_cmp(candidate.depth, kept.depth);
    if (by_depth != 0) return by_depth > 0;
    const auto by_x = engine::total_cmp(candidate.direction.x, kept.direction.x);
    if (by_x != 0) return by_x < 0;
    return engine::total_less(candidate.direction.y, kept.direction.y);
}

std::optional<Separation> character_separation(std::span<const PlacedComponent> a,
                                               std::span<const PlacedComponent> b) {
    std::optional<Separation> best;
    for (const PlacedComponent& part : a) {
        for (const PlacedComponent& obstacle : b) {
            const std::optional<Separation> found = component_set_separation(std::span(&part, 1), obstacle);
            if (found && (!best || deeper_than(*found, *best))) best = found;
        }
    }
    return best;
}

std::optional<Separation> character_separation(std::span<const CollisionComponentGeometry> a,
                                               const PoseTransform& a_pose,
                                               std::span<const CollisionComponentGeometry> b,
                                               const PoseTransform& b_pose) {
    thread_local std::vector<PlacedComponent> placed_a;
    thread_local std::vector<PlacedComponent> placed_b;
    place_components(a, a_pose, placed_a);
    place_components(b, b_pose, placed_b);
    return character_separation(placed_a, placed_b);
}

std::weak_ordering compare_point_sets(std::span<const glm::vec2> a, std::span<const glm::vec2> b) {
    // Reused from call to call: exact ties between touching shapes come up tick after tick.
    thread_local std::vector<glm::vec2> sorted_a;
    thread_local std::vector<glm::vec2> sorted_b;
    sorted_a.assign(a.begin(), a.end());
    sorted_b.assign(b.begin(), b.end());
    stable_sort_points(sorted_a);
    stable_sort_points(sorted_b);
    const std::size_t common = std::min(sorted_a.size(), sorted_b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto by_x = engine::total_cmp(sorted_a[i].x, sorted_b[i].x);
        if (by_x != 0) return by_x;
        const auto by_y = engine::total_cmp(sorted_a[i].y, sorted_b[i].y);
        if (by_y != 0) return by_y;
    }
    return sorted_a.size() <=> sorted_b.size();
}

float component_projection_minimum(const RuntimeComponentGeometry& component, const PoseTransform& pose,
                                   glm::vec2 origin, glm::vec2 axis) {
    return nearest_projection(
        component.vertices, [&](glm::vec2 vertex) { return pose.apply(vertex); }, origin, axis);
}

float component_projection_minimum(const PlacedComponent& component, glm::vec2 origin, glm::vec2 axis) {
    return nearest_projection(
        component.points(), [](glm::vec2 point) { return point; }, origin, axis);
}

}  // namespace zandrel_simulation

// Visibility: what an entity asks for (Visibility), what the renderer computed (VisibilityState), render
// layers, and the world-space box used to test an entity against the cameras' views.
#pragma once

#include "engine/ecs/world.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <initializer_list>

namespace engine {

enum class Visibility : std::uint8_t { Inherited, Hidden, Visible };

// Whether an entity shows, given whether its parent does: Hidden hides it and everything below it, and
// Visible never overrides a hidden ancestor. The one rule for the world and the UI.
constexpr bool shown_under(bool parent_shown, Visibility own) {
    return parent_shown && own != Visibility::Hidden;
}

struct VisibilityState {
    // No Hidden on the entity or any ancestor (Visible never overrides a hidden ancestor).
    bool shown = false;
    // Shown, on the layers of an active camera and overlapping that camera's world rectangle.
    bool in_view = false;
    friend bool operator==(const VisibilityState&, const VisibilityState&) = default;
};

// Render layers 0 … 63 of an entity or camera; not inherited. An entity or camera without one is on {0}.
struct LayerMask {
    std::uint64_t bits = 1;

    static LayerMask of(std::initializer_list<unsigned> layers) {
        LayerMask m{0};
        for (unsigned l : layers)
            if (l < 64) m.bits |= std::uint64_t{1} << l;
        return m;
    }
    bool intersects(LayerMask other) const { return (bits & other.bits) != 0; }
    friend bool operator==(const LayerMask&, const LayerMask&) = default;
};

// The drawable's box in world x and y, written by the visibility pass while the drawable is shown; none for
// drawables without bounds (never culled).
struct WorldBounds {
    bool valid = false;
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    friend bool operator==(const WorldBounds&, const WorldBounds&) = default;
};

// Closed intervals: boxes that share only an edge overlap.
inline bool overlaps(glm::vec2 amin, glm::vec2 amax, glm::vec2 bmin, glm::vec2 bmax) {
    return amin.x <= bmax.x && bmin.x <= amax.x && amin.y <= bmax.y && bmin.y <= amax.y;
}

// On an entity without a transformed parent: its subtree is culled as one. The visibility pass measures the
// reach of the subtree (the farthest corner of any of its drawables' boxes from the entity's world origin)
// whenever it tests the subtree; when the circle of reach × slack + margin around the origin lies outside
// every active camera's view, propagation leaves the subtree's GlobalTransforms as they were and the
// visibility pass marks its entities out of view without testing them. slack and margin leave room for a
// drawing that moves within its subtree while it is culled; reach is in world units.
struct CullGroup {
    float slack = 1.0f;
    float margin = 0.0f;
    // Kept by the renderer: the largest reach measured so far (negative until measured: never culled
    // before), whether this frame's propagation culled the subtree, and whether its entities have been
    // marked out of view since.
    float reach = -1.0f;
    bool culled = false;
    bool cleared = false;
    friend bool operator==(const CullGroup&, const CullGroup&) = default;
};

// Computes VisibilityState and WorldBounds of every entity with a Visibility (after propagation).
void compute_visibility(World& world);

}  // namespace engine

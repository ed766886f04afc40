// Helpers shared by propagation, the visibility pass and frame preparation: sprite rectangles, cached mesh
// bounds, the world box of a local box, the cameras' views and the test that culls a whole subtree.
#pragma once

#include "engine/ecs/world.hpp"
#include "engine/render/material.hpp"
#include "engine/render/visibility.hpp"

#include <glm/mat4x4.hpp>

#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

struct AssetIdHash {
    std::size_t operator()(const AssetId& id) const {
        return std::hash<std::uint64_t>{}(id.hi * 0x9E3779B97F4A7C15ull ^ id.lo ^ (id.fixed ? 0x5555u : 0u));
    }
};

// The sprite's rectangle in its entity's local x and y.
struct SpriteRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
};
SpriteRect sprite_rect(const Sprite& sprite, const AssetStore<Image>* images);

// Local bounds per mesh, recomputed when the mesh's version changes; a resource.
struct MeshBoundsCache {
    struct Entry {
        std::uint64_t version = 0;
        std::optional<Aabb> bounds;
    };
    std::unordered_map<AssetId, Entry, AssetIdHash> entries;
    const std::optional<Aabb>* get(const AssetStore<Mesh>& meshes, const AssetId& id);
    void forget(const AssetId& id) { entries.erase(id); }
};

// The x–y box around a local box under a world matrix.
WorldBounds world_box(const glm::mat4& m, glm::vec3 min, glm::vec3 max);

// The world rectangle and layers of each active camera (after propagation of the cameras).
struct ViewRect {
    LayerMask layers;
    glm::vec2 min;
    glm::vec2 max;
};
std::vector<ViewRect> active_views(World& world);

// Whether a cull group lies outside every view, whatever the layers: the circle around its world origin
// grown by the group's slack and margin. A group not measured yet is never outside.
bool group_outside(const CullGroup& group, glm::vec2 origin, const std::vector<ViewRect>& views);

}  // namespace engine

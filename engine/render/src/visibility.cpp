// The visibility pass: inherited hiding down the hierarchy, world boxes of drawables, and whether each
// shown entity lies in the view of an active camera on one of its layers.
#include "engine/render/visibility.hpp"

#include "drawables.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/transform.hpp"

#include <glm/common.hpp>

#include <algorithm>
#include <vector>

namespace engine {

SpriteRect sprite_rect(const Sprite& sprite, const AssetStore<Image>* images) {
    glm::vec2 size{1.0f};
    if (sprite.custom_size) {
        size = *sprite.custom_size;
    } else if (sprite.image && images != nullptr) {
        if (const Image* image = images->get(*sprite.image))
            size = {static_cast<float>(image->width), static_cast<float>(image->height)};
    }
    if (sprite.centred) return {-0.5f * size, 0.5f * size};
    return {glm::vec2(0.0f), size};
}

const std::optional<Aabb>* MeshBoundsCache::get(const AssetStore<Mesh>& meshes, const AssetId& id) {
    const Mesh* mesh = meshes.get(id);
    if (mesh == nullptr) return nullptr;
    const std::uint64_t version = meshes.version(id);
    Entry& e = entries[id];
    if (e.version != version) {
        e.version = version;
        e.bounds = mesh->bounds();
    }
    return &e.bounds;
}

WorldBounds world_box(const glm::mat4& m, glm::vec3 min, glm::vec3 max) {
    WorldBounds out{true, glm::vec2(INFINITY), glm::vec2(-INFINITY)};
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z,
                               1.0f);
        const glm::vec4 w = m * corner;
        out.min = glm::min(out.min, glm::vec2(w));
        out.max = glm::max(out.max, glm::vec2(w));
    }
    return out;
}

namespace {

struct ViewRect {
    LayerMask layers;
    glm::vec2 min;
    glm::vec2 max;
};

std::vector<ViewRect> active_views(World& world) {
    std::vector<ViewRect> views;
    for (auto [camera, projection, global, layers] :
         world.query<const RenderCamera&, const OrthoProjection&, const GlobalTransform&,
                     Option<const LayerMask&>>()) {
        if (!camera.active) continue;
        const WorldBounds box = world_box(global.matrix, glm::vec3(projection.area.min, 0.0f),
                                          glm::vec3(projection.area.max, 0.0f));
        views.push_back({layers ? *layers : LayerMask{}, box.min, box.max});
    }
    return views;
}

}  // namespace

void compute_visibility(World& world) {
    auto* requested = world.column_if<Visibility>();
    auto* states = world.column_if<VisibilityState>();
    if (requested == nullptr || states == nullptr) return;
    const auto* parents = world.column_if<Parent>();
    const std::vector<ViewRect> views = active_views(world);

    // shown per entity index: 0 unknown, 1 hidden, 2 shown. Walking up with this memo touches each link once.
    std::vector<std::uint8_t> shown(world.alive_word_count() * 64, 0);
    std::vector<std::uint32_t> chain;
    auto resolve = [&](std::uint32_t index) -> bool {
        chain.clear();
        std::uint32_t i = index;
        std::uint8_t base = 2;
        for (std::size_t steps = 0; steps <= world.entity_count(); ++steps) {
            if (shown[i] != 0) {
                base = shown[i];
                break;
            }
            chain.push_back(i);
            if (parents == nullptr || !parents->has(i)) break;
            const Entity p = parents->at(i).entity;
            if (!world.alive(p)) break;
            i = p.index;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Visibility own = requested->has(*it) ? requested->at(*it) : Visibility::Inherited;
            base = shown_under(base == 2, own) ? 2 : 1;
            shown[*it] = base;
        }
        return shown[index] == 2;
    };

    auto* meshes = world.resource<AssetStore<Mesh>>();
    const auto* images = world.resource<AssetStore<Image>>();
    world.init_resource<MeshBoundsCache>();
    auto* cache = world.resource<MeshBoundsCache>();

    for (auto [e, state, bounds, global, mesh, sprite, layers] :
         world.query<Entity, Mut<VisibilityState>, Option<Mut<WorldBounds>>, Option<const GlobalTransform&>,
                     Option<const Mesh2d&>, Option<const Sprite&>, Option<const LayerMask&>>()) {
        WorldBounds box;
        if (global != nullptr) {
            if (mesh != nullptr && meshes != nullptr) {
                if (const auto* local = cache->get(*meshes, mesh->mesh.id()); local != nullptr && *local)
                    box = world_box(global->matrix, (*local)->min, (*local)->max);
            } else if (sprite != nullptr) {
                const SpriteRect r = sprite_rect(*sprite, images);
                box = world_box(global->matrix, glm::vec3(r.min, 0.0f), glm::vec3(r.max, 0.0f));
            }
        }
        if (bounds) bounds.set_if_different(box);
        VisibilityState next;
        next.shown = resolve(e.index);
        if (next.shown) {
            const LayerMask mask = layers ? *layers : LayerMask{};
            for (const ViewRect& v : views) {
                if (!v.layers.intersects(mask)) continue;
                if (box.valid && !overlaps(box.min, box.max, v.min, v.max)) continue;
                next.in_view = true;
                break;
            }
        }
        state.set_if_different(next);
    }
}

}  // namespace engine

// The visibility pass: inherited hiding down the hierarchy, world boxes of drawables, and whether each
// shown entity lies in the view of an active camera on one of its layers.
#include "engine/render/visibility.hpp"

#include "drawables.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/transform.hpp"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <utility>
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

bool group_outside(const CullGroup& group, glm::vec2 origin, const std::vector<ViewRect>& views) {
    if (!(group.reach >= 0.0f)) return false;
    const float r = group.reach * group.slack + group.margin;
    // A radius that is not a number culls nothing.
    if (!(r >= 0.0f)) return false;
    const glm::vec2 min = origin - glm::vec2(r), max = origin + glm::vec2(r);
    for (const ViewRect& v : views)
        if (overlaps(min, max, v.min, v.max)) return false;
    return true;
}

void compute_visibility(World& world) {
    auto* requested = world.column_if<Visibility>();
    auto* states = world.column_if<VisibilityState>();
    if (requested == nullptr || states == nullptr) return;
    const auto* parents = world.column_if<Parent>();
    const auto* children = world.column_if<Children>();
    auto* groups = world.column_if<CullGroup>();
    auto* boxes = world.column_if<WorldBounds>();
    const auto* globals = world.column_if<GlobalTransform>();
    const auto* meshes2d = world.column_if<Mesh2d>();
    const auto* sprites = world.column_if<Sprite>();
    const auto* masks = world.column_if<LayerMask>();
    const std::vector<ViewRect> views = active_views(world);
    const Tick tick = world.change_tick();

    auto* meshes = world.resource<AssetStore<Mesh>>();
    const auto* images = world.resource<AssetStore<Image>>();
    world.init_resource<MeshBoundsCache>();
    auto* cache = world.resource<MeshBoundsCache>();

    auto set_state = [&](std::uint32_t i, VisibilityState next) {
        if (states->at(i) == next) return;
        states->at(i) = next;
        *states->changed_slot(i) = tick;
    };
    // The box of a drawable from its world matrix; none for everything else.
    auto box_of = [&](std::uint32_t i) {
        WorldBounds box;
        if (globals == nullptr || !globals->has(i)) return box;
        const glm::mat4& m = globals->at(i).matrix;
        if (meshes2d != nullptr && meshes2d->has(i) && meshes != nullptr) {
            if (const auto* local = cache->get(*meshes, meshes2d->at(i).mesh.id());
                local != nullptr && *local)
                box = world_box(m, (*local)->min, (*local)->max);
        } else if (sprites != nullptr && sprites->has(i)) {
            const SpriteRect r = sprite_rect(sprites->at(i), images);
            box = world_box(m, glm::vec3(r.min, 0.0f), glm::vec3(r.max, 0.0f));
        }
        return box;
    };

    // Depth first from every root: a parent's showing passes down to its children. The group is the index
    // of the cull group being measured, if any, with its world origin.
    struct Pending {
        std::uint32_t index;
        bool parent_shown;
        bool culled;
        std::uint32_t group;
    };
    constexpr std::uint32_t kNoGroup = ~std::uint32_t{0};
    std::vector<Pending> stack;
    std::vector<std::pair<std::uint32_t, float>> measured;
    std::vector<glm::vec2> origins;
    auto walk = [&](std::uint32_t root) {
        stack.push_back({root, true, false, kNoGroup});
        // The hierarchy has no cycles (set_parent refuses them); the bound only guards against a broken one.
        std::size_t budget = world.entity_count() + 1;
        while (!stack.empty() && budget-- > 0) {
            Pending p = stack.back();
            stack.pop_back();
            const std::uint32_t i = p.index;
            const Visibility own = requested->has(i) ? requested->at(i) : Visibility::Inherited;
            const bool shown = shown_under(p.parent_shown, own);
            // A group inside another is measured and culled with the outer one.
            if (!p.culled && p.group == kNoGroup && groups != nullptr && groups->has(i)) {
                CullGroup& group = groups->at(i);
                if (group.culled) {
                    // Marked out of view once; afterwards the subtree is not visited while it stays culled.
                    if (group.cleared) continue;
                    group.cleared = true;
                    p.culled = true;
                } else {
                    group.cleared = false;
                    p.group = static_cast<std::uint32_t>(measured.size());
                    measured.emplace_back(i, 0.0f);
                    origins.push_back(globals != nullptr && globals->has(i)
                                          ? glm::vec2(globals->at(i).matrix[3])
                                          : glm::vec2(0.0f));
                }
            }
            if (states->has(i)) {
                VisibilityState next;
                next.shown = shown;
                // A hidden drawable keeps its last box unless its group is being measured.
                if (!p.culled && (shown || p.group != kNoGroup)) {
                    const WorldBounds box = box_of(i);
                    if (boxes != nullptr && boxes->has(i) && boxes->at(i) != box) {
                        boxes->at(i) = box;
                        *boxes->changed_slot(i) = tick;
                    }
                    if (box.valid && p.group != kNoGroup) {
                        const glm::vec2 o = origins[p.group];
                        const glm::vec2 far = glm::max(glm::abs(box.min - o), glm::abs(box.max - o));
                        measured[p.group].second = std::max(measured[p.group].second, glm::length(far));
                    }
                    if (shown) {
                        const LayerMask mask = masks != nullptr && masks->has(i) ? masks->at(i) : LayerMask{};
                        for (const ViewRect& v : views) {
                            if (!v.layers.intersects(mask)) continue;
                            if (box.valid && !overlaps(box.min, box.max, v.min, v.max)) continue;
                            next.in_view = true;
                            break;
                        }
                    }
                }
                set_state(i, next);
            }
            if (children != nullptr && children->has(i))
                for (const Entity c : children->at(i).entities)
                    if (world.alive(c)) stack.push_back({c.index, shown, p.culled, p.group});
        }
        stack.clear();
    };

    // Roots: entities with a state or children and without a parent. Every other entity is reached from its
    // parent's children (a parent is always alive: despawning one takes Parent off its children).
    const std::size_t words =
        std::max(states->word_count(), children != nullptr ? children->word_count() : 0);
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t bits = w < states->word_count() ? states->words()[w] : 0;
        if (children != nullptr && w < children->word_count()) bits |= children->words()[w];
        if (parents != nullptr && w < parents->word_count()) bits &= ~parents->words()[w];
        for (; bits != 0; bits &= bits - 1) walk(static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits)));
    }
    for (const auto& [i, reach] : measured) {
        CullGroup& group = groups->at(i);
        group.reach = std::max(group.reach, reach);
    }
}

}  // namespace engine

// Transform propagation down the hierarchy and the on-demand world matrix of one entity.
#include "engine/render/transform.hpp"

#include "drawables.hpp"

#include "engine/ecs/ecs.hpp"

#include <fmt/format.h>

#include <glm/gtc/matrix_transform.hpp>

#include <bit>
#include <vector>

namespace engine {

glm::mat4 Transform::matrix() const {
    glm::mat4 m = glm::mat4_cast(rotation);
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

void propagate_transforms(World& world) {
    auto* locals = world.column_if<Transform>();
    auto* globals = world.column_if<GlobalTransform>();
    if (locals == nullptr || globals == nullptr) return;
    const auto* parents = world.column_if<Parent>();
    const auto* children = world.column_if<Children>();
    auto* groups = world.column_if<CullGroup>();
    const Tick tick = world.change_tick();

    struct Pending {
        std::uint32_t index;
        const glm::mat4* parent;
    };
    std::vector<Pending> stack;
    auto write = [&](std::uint32_t i, const glm::mat4& m) -> const glm::mat4* {
        if (!globals->has(i)) return nullptr;
        globals->at(i).matrix = m;
        *globals->changed_slot(i) = tick;
        return &globals->at(i).matrix;
    };
    auto below = [&](std::uint32_t root, const glm::mat4* top) {
        if (top == nullptr || children == nullptr || !children->has(root)) return;
        for (const Entity c : children->at(root).entities) stack.push_back({c.index, top});
        // The hierarchy has no cycles (set_parent refuses them); the bound only guards against a broken one.
        std::size_t budget = world.entity_count();
        while (!stack.empty() && budget-- > 0) {
            const Pending p = stack.back();
            stack.pop_back();
            if (!locals->has(p.index)) continue;
            const glm::mat4* m = write(p.index, *p.parent * locals->at(p.index).matrix());
            if (m == nullptr || !children->has(p.index)) continue;
            for (const Entity c : children->at(p.index).entities) stack.push_back({c.index, m});
        }
        stack.clear();
    };
    // Children of entities without a transform start their own subtree, so a root is any transformed
    // entity whose parent has no transform. Cull groups wait until the cameras are placed.
    std::vector<std::uint32_t> grouped;
    auto start = [&](std::uint32_t root) {
        if (groups != nullptr && groups->has(root)) {
            grouped.push_back(root);
            return;
        }
        below(root, write(root, locals->at(root).matrix()));
    };
    // A parent is always alive (despawning one takes Parent off its children), so whole words of children
    // are passed over: the transformed ones among them are reached from their parents.
    for (std::size_t w = 0; w < locals->word_count(); ++w) {
        std::uint64_t bits = locals->words()[w];
        if (parents != nullptr && w < parents->word_count()) bits &= ~parents->words()[w];
        for (; bits != 0; bits &= bits - 1)
            start(static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits)));
    }
    // The transformed children of a parent without a transform start subtrees of their own.
    if (children != nullptr)
        for (std::size_t w = 0; w < children->word_count(); ++w) {
            std::uint64_t bits = children->words()[w];
            if (w < locals->word_count()) bits &= ~locals->words()[w];
            for (; bits != 0; bits &= bits - 1) {
                const auto parent = static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits));
                for (const Entity c : children->at(parent).entities)
                    if (world.alive(c) && locals->has(c.index)) start(c.index);
            }
        }
    if (grouped.empty()) return;
    const std::vector<ViewRect> views = active_views(world);
    for (const std::uint32_t root : grouped) {
        const glm::mat4 m = locals->at(root).matrix();
        const glm::mat4* top = write(root, m);
        CullGroup& group = groups->at(root);
        group.culled = group_outside(group, glm::vec2(m[3]), views);
        if (!group.culled) {
            group.cleared = false;
            below(root, top);
        }
    }
}

Result<glm::mat4, std::string> world_transform(const World& world, Entity entity) {
    const Transform* local = world.get<Transform>(entity);
    if (local == nullptr) return Err(fmt::format("entity {} is gone or has no Transform", entity));
    glm::mat4 m = local->matrix();
    Entity current = entity;
    for (std::size_t steps = 0;; ++steps) {
        const Parent* parent = world.get<Parent>(current);
        if (parent == nullptr) return m;
        if (steps >= world.entity_count())
            return Err(fmt::format("the parent chain of entity {} does not end", entity));
        const Transform* up = world.get<Transform>(parent->entity);
        if (up == nullptr)
            return Err(
                fmt::format("ancestor {} of entity {} is gone or has no Transform", parent->entity, entity));
        m = up->matrix() * m;
        current = parent->entity;
    }
}

}  // namespace engine

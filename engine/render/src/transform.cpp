// Transform propagation down the hierarchy and the on-demand world matrix of one entity.
#include "engine/render/transform.hpp"

#include "engine/ecs/ecs.hpp"

#include <fmt/format.h>

#include <glm/gtc/matrix_transform.hpp>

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
    // Children of entities without a transform start their own subtree, so a root is any transformed
    // entity whose parent has no transform.
    locals->for_each_index([&](std::uint32_t root) {
        if (parents != nullptr && parents->has(root)) {
            const Entity p = parents->at(root).entity;
            if (world.alive(p) && locals->has(p.index)) return;
        }
        const glm::mat4* top = write(root, locals->at(root).matrix());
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
    });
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

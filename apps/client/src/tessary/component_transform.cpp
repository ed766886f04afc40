// Component placement and layer numbering of manifests, for every drawing of the client.
#include "zandrel_client/tessary/component_transform.hpp"

#include <algorithm>
#include <cmath>

namespace zandrel_client::tessary {

// Scale comes first, then rotation, then translation. Another order would stretch along the wrong
// axes or turn the offset.
glm::vec3 ComponentTransform::apply(glm::vec3 point) const {
    return translation + rotation * (scale * point);
}

// Treats the point as lying at depth zero and drops the depth of the result.
glm::vec2 ComponentTransform::apply(glm::vec2 point) const {
    const glm::vec3 p = apply(glm::vec3(point, 0.0f));
    return {p.x, p.y};
}

// The child acts first and this transform second. The result matches applying the two in turn if
// this scale is equal on x and y or the child is not rotated, because three separate parts cannot
// hold a shear.
ComponentTransform ComponentTransform::then(const ComponentTransform& child) const {
    return {translation + rotation * (scale * child.translation), rotation * child.rotation,
            scale * child.scale};
}

// A turn about the z axis as a quaternion uses half the angle, with w first: a rotation of pi
// gives w = 0 and z = 1. A z scale of 1 leaves depth alone.
ComponentTransform local_transform(const RuntimeTransform& transform) {
    const float half = transform.rotation_radians * 0.5f;
    return {glm::vec3(transform.position, 0.0f), glm::quat(std::cos(half), 0.0f, 0.0f, std::sin(half)),
            glm::vec3(transform.scale, 1.0f)};
}

namespace {

// With duplicate ids the first match counts. Null means either no parent id or one that matches
// nothing.
const RuntimeComponent* find_parent(const RuntimeComponent& component,
                                    const std::vector<RuntimeComponent>& components) {
    if (!component.parent_component_id) return nullptr;
    for (const RuntimeComponent& c : components)
        if (c.component_id == *component.parent_component_id) return &c;
    return nullptr;
}

}  // namespace

// Collects the ancestors from the component upwards, then multiplies them from the topmost down.
// The chain holds at least the component itself, so back() and rbegin() + 1 are valid.
ComponentTransform component_world_transform(const RuntimeComponent& component,
                                             const std::vector<RuntimeComponent>& components) {
    std::vector<const RuntimeComponent*> chain{&component};
    for (const RuntimeComponent* parent = find_parent(component, components); parent != nullptr;
         parent = find_parent(*parent, components)) {
        // Ends the climb at the first repeated ancestor. With A under B and B under A, the chain
        // for A is A, B, and B acts as the top.
        if (std::find(chain.begin(), chain.end(), parent) != chain.end()) break;
        chain.push_back(parent);
    }
    ComponentTransform world = local_transform(chain.back()->local_transform);
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        world = world.then(local_transform((*it)->local_transform));
    return world;
}

// True only if the climb returns to the component itself. Addresses are compared, so the argument
// must be an element of components and not a copy. The step limit ends a climb caught in a loop
// further up.
bool parent_chain_loops(const RuntimeComponent& component, const std::vector<RuntimeComponent>& components) {
    const RuntimeComponent* current = &component;
    for (std::size_t steps = 0; steps <= components.size(); ++steps) {
        current = find_parent(*current, components);
        if (current == nullptr) return false;
        if (current == &component) return true;
    }
    return false;  // a loop further up, which its own members break
}

// The pointers refer into components and hold only while that vector is unchanged. The stable sort
// keeps manifest order among equal layers, so the numbering built on it is repeatable.
std::vector<const RuntimeComponent*> filled_by_layer(const std::vector<RuntimeComponent>& components) {
    std::vector<const RuntimeComponent*> filled;
    for (const RuntimeComponent& c : components)
        if (c.mesh) filled.push_back(&c);
    std::stable_sort(filled.begin(), filled.end(), [](const RuntimeComponent* a, const RuntimeComponent* b) {
        return a->z_index < b->z_index;
    });
    return filled;
}

// Numbers run from 0 at the lowest layer: fills with z_index 5, 1 and 3 get 2, 0 and 1. If an id
// occurs twice, the higher layer's number replaces the lower one.
ComponentNumbers component_numbers(const std::vector<RuntimeComponent>& components) {
    const auto filled = filled_by_layer(components);
    ComponentNumbers numbers;
    for (std::size_t n = 0; n < filled.size(); ++n)
        numbers.insert_or_assign(filled[n]->component_id, static_cast<std::uint32_t>(n));
    return numbers;
}

}  // namespace zandrel_client::tessary

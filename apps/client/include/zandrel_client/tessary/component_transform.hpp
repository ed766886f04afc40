// Where a manifest's components sit in the asset's space and in which order their shades are handed
// out. GL-free, so the content tools draw with the game's own placement and numbering.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "zandrel_content/manifest.hpp"

namespace zandrel_client::tessary {

using zandrel_content::manifest::RuntimeComponent;
using zandrel_content::manifest::RuntimeTransform;

// Scale, then rotation, then translation: the renderer's transform without its entity.
struct ComponentTransform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    glm::vec3 apply(glm::vec3 point) const;
    glm::vec2 apply(glm::vec2 point) const;
    // this · child: the child's transform read inside this one.
    ComponentTransform then(const ComponentTransform& child) const;
    friend bool operator==(const ComponentTransform&, const ComponentTransform&) = default;
};

// A component's own transform relative to its parent (rotation about z, z scale 1).
ComponentTransform local_transform(const RuntimeTransform& transform);

// The component's transform in the asset's space, before the asset pivot. A parent id that names no
// component is ignored; a chain that comes back to a component already met stops there, that link
// left unresolved, so bad content can neither hang nor recurse.
ComponentTransform component_world_transform(const RuntimeComponent& component,
                                             const std::vector<RuntimeComponent>& components);

// Whether the parent links from `component` come back to it; entity trees hang such a component from
// their base instead, since a parent cycle cannot be built.
bool parent_chain_loops(const RuntimeComponent& component, const std::vector<RuntimeComponent>& components);

// The components that have a fill, stably sorted by z_index: the order shades are handed out in.
std::vector<const RuntimeComponent*> filled_by_layer(const std::vector<RuntimeComponent>& components);

using ComponentNumbers = std::map<std::string, std::uint32_t, std::less<>>;

// Layer order of the components that have a fill: stable by z_index, numbered from 0. Components
// without a fill get no number; a repeated id keeps the later number.
ComponentNumbers component_numbers(const std::vector<RuntimeComponent>& components);

}  // namespace zandrel_client::tessary

// Placing a character's collision shapes for the blocking and the separation: its catalog entry, pose and
// box, shared so that both systems see a character the same way.
#pragma once

#include <optional>

#include <glm/vec2.hpp>

#include "zandrel_content/derived/characters.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_simulation::detail {

// Characters on the Overworld's tile grid are left to the tile rules.
inline bool on_tile_grid(const zandrel_world_data::subworld::SubworldId* subworld) {
    return subworld != nullptr && subworld->value == 1;
}

const zandrel_content::derived::CharacterCollisionGeometry* collision_entry(
    const zandrel_content::derived::CharacterCollisionGeometryCatalog& catalog,
    const zandrel_world_data::identity::SelectedCharacter& selected);

// The box of every component's vertices under `pose`; empty without vertices or with a non-finite point.
std::optional<Aabb> posed_bounds(const zandrel_content::derived::CharacterCollisionGeometry& geometry,
                                 const PoseTransform& pose);

}  // namespace zandrel_simulation::detail

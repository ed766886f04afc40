// Keeps off-grid characters from walking into world colliders and into each other: the velocity of the
// tick is cut to its sliding part, or to zero, before it is applied. Positions are never touched here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/ecs/fwd.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_simulation {

// One character placed for one run of the blocking: its current pose, or the pose it would have after
// this tick's move. `geometry` is borrowed from the character catalog for that run.
struct PosedCollider {
    engine::Entity entity;
    const zandrel_content::derived::CharacterCollisionGeometry* geometry = nullptr;
    PoseTransform transform;
    Aabb bounds;
};

// The deepest way out of everything the subject's pose overlaps: world colliders found through the grid,
// then the posed characters other than the subject whose boxes touch. Empty when it overlaps nothing.
// Grid indices beyond the catalog are skipped.
std::optional<Separation> deepest_separation(
    const PosedCollider& subject, std::span<const PosedCollider> posed,
    const std::vector<zandrel_content::derived::PlacedCollisionGeometry>& world,
    const WorldColliderGrid& grid, std::vector<std::uint32_t>& scratch);

// Characters on the Overworld (SubworldId 1) are neither blocked nor obstacles; those without a
// SubworldId take part.
using BlockableMovers = engine::Query<engine::Entity, const zandrel_world_data::identity::SelectedCharacter&,
                                      const zandrel_world_data::movement::WorldPosition&,
                                      const zandrel_world_data::movement::BodyFacing&,
                                      engine::Mut<zandrel_world_data::movement::MovementVelocity>,
                                      engine::Option<const zandrel_world_data::subworld::SubworldId&>>;
void block_colliding_movement(
    engine::Res<MovementStep> step,
    engine::Res<zandrel_content::derived::CharacterCollisionGeometryCatalog> characters,
    engine::Res<zandrel_content::derived::WorldCollisionGeometryCatalog> world,
    engine::Res<WorldColliderGrid> grid, BlockableMovers movers);

}  // namespace zandrel_simulation

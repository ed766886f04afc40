// Movement blocking against world colliders and other characters.
#include "zandrel_simulation/spatial/blocking.hpp"

namespace zandrel_simulation {

std::optional<Separation> deepest_separation(
    const PosedCollider&, std::span<const PosedCollider>,
    const std::vector<zandrel_content::derived::PlacedCollisionGeometry>&, const WorldColliderGrid&,
    std::vector<std::uint32_t>&) {
    return std::nullopt;
}

void block_colliding_movement(
    engine::Res<MovementStep>, engine::Res<zandrel_content::derived::CharacterCollisionGeometryCatalog>,
    engine::Res<zandrel_content::derived::WorldCollisionGeometryCatalog>, engine::Res<WorldColliderGrid>,
    engine::Query<engine::Entity, const zandrel_world_data::identity::SelectedCharacter&,
                  const zandrel_world_data::movement::WorldPosition&,
                  const zandrel_world_data::movement::BodyFacing&,
                  engine::Mut<zandrel_world_data::movement::MovementVelocity>,
                  engine::Option<const zandrel_world_data::subworld::SubworldId&>>) {}

}  // namespace zandrel_simulation

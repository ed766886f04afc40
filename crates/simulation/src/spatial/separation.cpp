// Separation of characters from each other and from the world's colliders.
#include "zandrel_simulation/spatial/separation.hpp"

namespace zandrel_simulation {

std::string_view to_string(SeparationConfigError error) {
    switch (error) {
        case SeparationConfigError::InvalidRate:
            return "world separation rate must be finite and greater than zero";
        case SeparationConfigError::ZeroTickRate:
            return "simulation tick rate must be greater than zero";
    }
    return "world separation rate must be finite and greater than zero";
}

engine::Result<WorldSeparationStep, SeparationConfigError> WorldSeparationStep::from_rate(float,
                                                                                          std::uint32_t) {
    return WorldSeparationStep{};
}

void separate_overlapping_characters(
    engine::Res<zandrel_content::derived::CharacterCollisionGeometryCatalog>,
    engine::Query<engine::Entity, const zandrel_world_data::identity::ActorId&,
                  const zandrel_world_data::identity::SelectedCharacter&,
                  const zandrel_world_data::movement::BodyFacing&,
                  const zandrel_world_data::mass::CharacterMass&,
                  engine::Mut<zandrel_world_data::movement::WorldPosition>,
                  engine::Option<const zandrel_world_data::subworld::SubworldId&>>) {}

void separate_characters_from_world(
    engine::Res<WorldSeparationStep>,
    engine::Res<zandrel_content::derived::CharacterCollisionGeometryCatalog>,
    engine::Res<zandrel_content::derived::WorldCollisionGeometryCatalog>, engine::Res<WorldColliderGrid>,
    engine::Query<const zandrel_world_data::identity::SelectedCharacter&,
                  const zandrel_world_data::movement::BodyFacing&,
                  engine::Mut<zandrel_world_data::movement::WorldPosition>,
                  engine::Option<const zandrel_world_data::subworld::SubworldId&>>) {}

}  // namespace zandrel_simulation

// The eye beams' hits against characters and world colliders.
#include "zandrel_simulation/combat/mage_beam.hpp"

namespace zandrel_simulation {

void apply_mage_beam_damage(
    engine::Res<MageAttackRules>, engine::Res<zandrel_content::derived::CharacterHurtGeometryCatalog>,
    engine::Res<zandrel_content::derived::WorldCollisionGeometryCatalog>,
    engine::Query<engine::Entity, engine::Mut<zandrel_world_data::combat::MageAttackState>>,
    engine::Query<engine::Entity, const zandrel_world_data::identity::SelectedCharacter&,
                  const zandrel_world_data::movement::WorldPosition&,
                  const zandrel_world_data::movement::BodyFacing&,
                  engine::Option<const zandrel_world_data::life::CharacterLifeState&>>,
    engine::MessageWriter<DamageDealt>) {}

}  // namespace zandrel_simulation

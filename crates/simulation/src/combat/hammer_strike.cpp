// Hammer strike rules and the strike damage system.
#include "zandrel_simulation/combat/hammer_strike.hpp"

namespace zandrel_simulation {

std::string to_string(const HammerStrikeConfigError& error) { return std::string(error.text()); }

engine::Result<HammerStrikeRules, HammerStrikeConfigError> HammerStrikeRules::from_design(
    std::uint32_t, const zandrel_design::HammerDesign&, const zandrel_design::HammerStrikeDesign&,
    const zandrel_content::derived::HammerCombatGeometry&) {
    return engine::Err(HammerStrikeConfigError{});
}

float HammerStrikeRules::damage_for_charge(std::uint32_t) const { return 0.0f; }

bool HammerStrikeRules::stuns(std::string_view) const { return false; }

void apply_hammer_strike_damage(
    engine::Res<HammerStrikeRules>, engine::Res<zandrel_content::derived::HammerCombatGeometry>,
    engine::Res<zandrel_content::derived::CharacterHurtGeometryCatalog>,
    engine::Query<engine::Entity, const zandrel_world_data::combat::HammerAttackState&>,
    engine::Query<engine::Entity, const zandrel_world_data::identity::SelectedCharacter&,
                  const zandrel_world_data::movement::WorldPosition&,
                  const zandrel_world_data::movement::BodyFacing&,
                  engine::Mut<zandrel_world_data::status::StatusEffectState>,
                  engine::Option<const zandrel_world_data::life::CharacterLifeState&>,
                  engine::Option<engine::Mut<zandrel_world_data::combat::HammerAttackState>>>,
    engine::MessageWriter<DamageDealt>) {}

}  // namespace zandrel_simulation

// Hammer attack rules and the two hammer systems.
#include "zandrel_simulation/combat/hammer_attack.hpp"

namespace zandrel_simulation {

std::string to_string(const HammerAttackConfigError& error) { return std::string(error.text()); }

engine::Result<HammerAttackRules, HammerAttackConfigError> HammerAttackRules::from_design(
    std::uint32_t, const zandrel_design::HammerDesign&) {
    return engine::Err(HammerAttackConfigError{});
}

float HammerAttackRules::grip_progress(float) const { return 0.0f; }

void advance_hammer_attacks(
    engine::Res<HammerAttackRules>, engine::Res<zandrel_content::derived::HammerCombatGeometry>,
    engine::Query<const zandrel_world_data::input::AttackIntent&,
                  const zandrel_world_data::combat::WeaponAimState&,
                  const zandrel_world_data::movement::WorldPosition&,
                  engine::Mut<zandrel_world_data::combat::HammerAttackState>,
                  engine::Option<const zandrel_world_data::status::StatusEffectState&>,
                  engine::Option<const zandrel_world_data::life::CharacterLifeState&>>) {}

void constrain_embedded_hammer_reach(
    engine::Res<zandrel_content::derived::HammerCombatGeometry>,
    engine::Query<const zandrel_world_data::combat::HammerAttackState&,
                  engine::Mut<zandrel_world_data::movement::WorldPosition>>) {}

}  // namespace zandrel_simulation

// Mage eye-beam rules, the beam state machine and the beams' visible segment.
#include "zandrel_simulation/combat/mage_attack.hpp"

namespace zandrel_simulation {

std::string to_string(const MageAttackConfigError& error) { return std::string(error.text()); }

engine::Result<MageAttackRules, MageAttackConfigError> MageAttackRules::from_design(
    std::uint32_t, const zandrel_design::MageDesign&, const zandrel_design::MageEyeBeamsDesign&) {
    return engine::Err(MageAttackConfigError{});
}

float MageAttackRules::charge_progress(std::uint32_t) const { return 0.0f; }

std::optional<BeamSegment> visible_beam_segment(const MageAttackRules&,
                                                const zandrel_world_data::combat::MageAttackState&,
                                                const zandrel_world_data::combat::EyeBeamState&) {
    return std::nullopt;
}

void advance_mage_attacks(
    engine::OptionRes<MageAttackRules>, engine::OptionRes<zandrel_content::derived::MageEyeGeometry>,
    engine::Query<
        const zandrel_world_data::input::AttackIntent&, const zandrel_world_data::combat::GazeDirection&,
        const zandrel_world_data::movement::WorldPosition&, const zandrel_world_data::movement::BodyFacing&,
        engine::Mut<zandrel_world_data::combat::MageAttackState>,
        engine::Option<const zandrel_world_data::status::StatusEffectState&>,
        engine::Option<const zandrel_world_data::life::CharacterLifeState&>>) {}

void expire_mage_beams(engine::Res<MageAttackRules>,
                       engine::Query<engine::Mut<zandrel_world_data::combat::MageAttackState>>) {}

void finish_mage_cooldowns(engine::Res<MageAttackRules>,
                           engine::Query<engine::Mut<zandrel_world_data::combat::MageAttackState>>) {}

}  // namespace zandrel_simulation

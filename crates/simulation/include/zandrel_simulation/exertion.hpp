// Stamina, run and dash: how fast a character moves this tick, what running and dashing cost, and the
// exhaustion knockdown when stamina runs out while running or dashing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "zandrel_design/tuning.hpp"
#include "zandrel_simulation/damage.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/status.hpp"

namespace zandrel_simulation {

struct ExertionConfigError {
    std::string_view text() const { return "exertion configuration is invalid"; }
    std::string debug() const { return "ExertionConfigError"; }
    friend bool operator==(const ExertionConfigError&, const ExertionConfigError&) = default;
};

// Resource: the locomotion table in tick units. Amounts per second are multiplied by seconds_per_tick
// (a reciprocal formed first), not divided by the rate: the two differ in the last bit, and client and
// server must agree bit for bit.
struct ExertionRules {
    float seconds_per_tick = 0.0f;
    float default_max_stamina = 0.0f;  // for whoever creates StaminaState; the systems read the component
    float stamina_regeneration_per_tick = 0.0f;  // share of the maximum stamina
    float run_speed_multiplier = 0.0f;
    float run_drain_per_tick = 0.0f;  // stamina points
    float dash_cost_fraction = 0.0f;  // share of the maximum stamina, paid once
    float dash_speed_multiplier = 0.0f;
    float dash_duration_seconds = 0.0f;
    float dash_invulnerability_seconds = 0.0f;  // a window centred in the dash
    std::uint32_t knockdown_ticks = 0;
    float knockdown_damage_fraction = 0.0f;  // share of the maximum health

    static engine::Result<ExertionRules, ExertionConfigError> from_design(
        std::uint32_t ticks_per_second, const zandrel_design::LocomotionConfig& locomotion);

    friend bool operator==(const ExertionRules&, const ExertionRules&) = default;
};

// Run toggle, dash start, stamina and the tick's velocity, before collision and integration.
using ExertingCharacters = engine::Query<
    engine::Entity, const zandrel_world_data::input::MovementIntent&,
    const zandrel_world_data::mass::CharacterMass&, const zandrel_world_data::input::RunIntent&,
    const zandrel_world_data::input::DashIntent&, const zandrel_world_data::combat::CharacterHealth&,
    engine::Mut<zandrel_world_data::movement::MovementVelocity>,
    engine::Mut<zandrel_world_data::movement::StaminaState>,
    engine::Mut<zandrel_world_data::movement::RunState>, engine::Mut<zandrel_world_data::movement::DashState>,
    engine::Mut<zandrel_world_data::status::StatusEffectState>,
    engine::Option<const zandrel_world_data::life::CharacterLifeState&>,
    engine::Option<const zandrel_world_data::jump::JumpState&>,
    engine::Option<const zandrel_world_data::portal::PortalState&>>;
void update_exertion(engine::Res<ExertionRules> rules, engine::Res<MovementStep> step,
                     engine::MessageWriter<DamageDealt> damage, ExertingCharacters characters);

// Times active dashes in seconds after the tick's movement: the invulnerability window and the end.
using DashingCharacters = engine::Query<
    const zandrel_world_data::input::MovementIntent&, const zandrel_world_data::mass::CharacterMass&,
    const zandrel_world_data::movement::RunState&, engine::Mut<zandrel_world_data::movement::DashState>,
    engine::Mut<zandrel_world_data::movement::MovementVelocity>,
    engine::Option<const zandrel_world_data::status::StatusEffectState&>,
    engine::Option<const zandrel_world_data::life::CharacterLifeState&>>;
void advance_dash(engine::Res<ExertionRules> rules, engine::Res<MovementStep> step,
                  DashingCharacters characters);

}  // namespace zandrel_simulation

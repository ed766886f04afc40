// The hammerer's charge, swing, embed and recovery cycle, and the tether that keeps the character within
// reach of a hammer stuck in the ground. Runs on both the predicting client and the server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/ecs/access.hpp"
#include "engine/ecs/query.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_design/records.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/status.hpp"

namespace zandrel_simulation {

struct HammerAttackConfigError {
    std::string_view text() const { return "Hammer attack timings must be valid"; }
    std::string debug() const { return "HammerAttackConfigError"; }
    friend bool operator==(const HammerAttackConfigError&, const HammerAttackConfigError&) = default;
};
std::string to_string(const HammerAttackConfigError& error);

// Phase lengths of the hammer attack in ticks; every count is at least 1.
struct HammerAttackRules {
    std::uint32_t maximum_charge_ticks = 1;
    std::uint32_t grip_reach_ticks = 1;
    std::uint32_t swing_ticks = 1;
    std::uint32_t embedded_ticks = 1;
    std::uint32_t recovery_ticks = 1;

    static engine::Result<HammerAttackRules, HammerAttackConfigError> from_design(
        std::uint32_t ticks_per_second, const zandrel_design::HammerDesign& design);

    // Share of the full grip reach that a charge (possibly fractional, as the hammer's drawing passes it)
    // has reached: min(max(charge, 0), grip_reach_ticks) / grip_reach_ticks.
    float grip_progress(float charge_ticks) const;

    friend bool operator==(const HammerAttackRules&, const HammerAttackRules&) = default;
};

// Drives every HammerAttackState one tick: charging while the attack is held, the swing on release, the
// landing at the impact point, then embedded and recovery. Knockdown, stun or death reset it at once.
using HammerWielders = engine::Query<const zandrel_world_data::input::AttackIntent&,
                                     const zandrel_world_data::combat::WeaponAimState&,
                                     const zandrel_world_data::movement::WorldPosition&,
                                     engine::Mut<zandrel_world_data::combat::HammerAttackState>,
                                     engine::Option<const zandrel_world_data::status::StatusEffectState&>,
                                     engine::Option<const zandrel_world_data::life::CharacterLifeState&>>;
void advance_hammer_attacks(engine::Res<HammerAttackRules> rules,
                            engine::Res<zandrel_content::derived::HammerCombatGeometry> geometry,
                            HammerWielders characters);

// While a hammer is embedded, pulls a character whose hand strayed beyond the hammer's reach limit back onto
// the circle around the impact point. Runs after this tick's movement.
using TetheredHammerers = engine::Query<const zandrel_world_data::combat::HammerAttackState&,
                                        engine::Mut<zandrel_world_data::movement::WorldPosition>>;
void constrain_embedded_hammer_reach(engine::Res<zandrel_content::derived::HammerCombatGeometry> geometry,
                                     TetheredHammerers characters);

}  // namespace zandrel_simulation

// Server-side damage of a landing hammer: whom its attack regions hit, for how much, and whom they stun.
// The predicting client never builds these rules nor runs the system; health reaches it by replication.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/access.hpp"
#include "engine/ecs/message.hpp"
#include "engine/ecs/query.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/hammer.hpp"
#include "zandrel_design/records.hpp"
#include "zandrel_simulation/damage.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/status.hpp"

namespace zandrel_simulation {

struct HammerStrikeConfigError {
    std::string_view text() const { return "HammerStrike configuration is invalid"; }
    std::string debug() const { return "HammerStrikeConfigError"; }
    friend bool operator==(const HammerStrikeConfigError&, const HammerStrikeConfigError&) = default;
};
std::string to_string(const HammerStrikeConfigError& error);

struct HammerStrikeRules {
    // Attack regions of the hammer whose hit stuns, in the design's order.
    std::vector<std::string> stunning_components;
    float base_damage = 0.0f;
    std::uint32_t charge_step_ticks = 1;
    float charge_damage_share_per_step = 0.0f;
    std::uint32_t maximum_charge_steps = 0;
    std::uint32_t stun_ticks = 1;

    static engine::Result<HammerStrikeRules, HammerStrikeConfigError> from_design(
        std::uint32_t ticks_per_second, const zandrel_design::HammerDesign& hammer,
        const zandrel_design::HammerStrikeDesign& strike,
        const zandrel_content::derived::HammerCombatGeometry& geometry);

    // base × (1 + min(charge / step, maximum steps) × share), counting whole steps only.
    float damage_for_charge(std::uint32_t charge_ticks) const;

    bool stuns(std::string_view component_name) const;

    friend bool operator==(const HammerStrikeRules&, const HammerStrikeRules&) = default;
};

// On the tick a hammer lands, poses its attack regions at the impact point along the attack direction and
// deals damage (and stuns, for the head regions) to every living character whose hurt regions they touch.
using HammerStrikers = engine::Query<engine::Entity, const zandrel_world_data::combat::HammerAttackState&>;
using StrikeTargets =
    engine::Query<engine::Entity, const zandrel_world_data::identity::SelectedCharacter&,
                  const zandrel_world_data::movement::WorldPosition&,
                  const zandrel_world_data::movement::BodyFacing&,
                  engine::Mut<zandrel_world_data::status::StatusEffectState>,
                  engine::Option<const zandrel_world_data::life::CharacterLifeState&>,
                  engine::Option<engine::Mut<zandrel_world_data::combat::HammerAttackState>>>;
void apply_hammer_strike_damage(engine::Res<HammerStrikeRules> rules,
                                engine::Res<zandrel_content::derived::HammerCombatGeometry> geometry,
                                engine::Res<zandrel_content::derived::CharacterHurtGeometryCatalog> hurt,
                                HammerStrikers strikers, StrikeTargets targets,
                                engine::MessageWriter<DamageDealt> damage);

}  // namespace zandrel_simulation

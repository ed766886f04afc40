// The mage's eye beams: charging, firing both beams along the gaze, their flight and the cooldown after a
// shot. Runs on both the predicting client and the server; whom a beam hits is decided on the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/ecs/access.hpp"
#include "engine/ecs/query.hpp"
#include "zandrel_content/derived/mage_eyes.hpp"
#include "zandrel_design/records.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/status.hpp"

namespace zandrel_simulation {

struct MageAttackConfigError {
    std::string_view text() const { return "Mage eye-beam configuration is invalid"; }
    std::string debug() const { return "MageAttackConfigError"; }
    friend bool operator==(const MageAttackConfigError&, const MageAttackConfigError&) = default;
};
std::string to_string(const MageAttackConfigError& error);

struct MageAttackRules {
    std::uint32_t minimum_charge_ticks = 1;
    std::uint32_t maximum_charge_ticks = 1;
    std::uint32_t forced_release_ticks = 1;
    std::uint32_t cooldown_ticks = 1;
    float projectile_speed_meters_per_tick = 0.0f;
    float gaze_lock_ticks_per_charge_tick = 0.0f;
    float projectile_length_meters_per_charge_tick = 0.0f;
    float range_meters_per_charge_tick = 0.0f;
    float damage_per_charge_tick = 0.0f;
    float laser_width_to_eye_width_ratio = 0.0f;

    static engine::Result<MageAttackRules, MageAttackConfigError> from_design(
        std::uint32_t ticks_per_second, const zandrel_design::MageDesign& mage,
        const zandrel_design::MageEyeBeamsDesign& eye_beams);

    // min(charge, maximum) / maximum, for drawing the charge.
    float charge_progress(std::uint32_t charge_ticks) const;

    friend bool operator==(const MageAttackRules&, const MageAttackRules&) = default;
};

// The part of a beam in flight, in world metres, from its tail to its front.
struct BeamSegment {
    zandrel_world_data::movement::Position start{};
    zandrel_world_data::movement::Position end{};
    friend bool operator==(const BeamSegment&, const BeamSegment&) = default;
};

// Where `beam` (one of `state`'s two) is this tick; nothing while it is not flying or has passed its range.
std::optional<BeamSegment> visible_beam_segment(const MageAttackRules& rules,
                                                const zandrel_world_data::combat::MageAttackState& state,
                                                const zandrel_world_data::combat::EyeBeamState& beam);

// Charging while attack is held, firing on release or when held too long, counting the cooldown. Does
// nothing until both the rules and the eye geometry exist.
using MageCasters = engine::Query<
    const zandrel_world_data::input::AttackIntent&, const zandrel_world_data::combat::GazeDirection&,
    const zandrel_world_data::movement::WorldPosition&, const zandrel_world_data::movement::BodyFacing&,
    engine::Mut<zandrel_world_data::combat::MageAttackState>,
    engine::Option<const zandrel_world_data::status::StatusEffectState&>,
    engine::Option<const zandrel_world_data::life::CharacterLifeState&>>;
void advance_mage_attacks(engine::OptionRes<MageAttackRules> rules,
                          engine::OptionRes<zandrel_content::derived::MageEyeGeometry> eyes,
                          MageCasters characters);

// Ends the beams whose front has reached their range.
using MageStates = engine::Query<engine::Mut<zandrel_world_data::combat::MageAttackState>>;
void expire_mage_beams(engine::Res<MageAttackRules> rules, MageStates characters);

// Ends the cooldowns that have run out, waiting for a release when the shot was forced.
void finish_mage_cooldowns(engine::Res<MageAttackRules> rules, MageStates characters);

}  // namespace zandrel_simulation

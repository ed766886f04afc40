// Where a character looks (the gaze, which follows the stick at once) and where it holds its weapon (the
// aim angle, which turns toward the gaze at a bounded rate per tick so that a weapon sweeps, never snaps).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "zandrel_design/tuning.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"

namespace zandrel_simulation {

struct WeaponAimConfigError {
    std::string_view text() const {
        return "weapon aim speeds must be finite and positive and tick rate must be non-zero";
    }
    std::string debug() const { return "WeaponAimConfigError"; }
    friend bool operator==(const WeaponAimConfigError&, const WeaponAimConfigError&) = default;
};

// Resource: weapon turn rates in radians per tick, per character asset key with a default for the rest.
struct WeaponAimRules {
    std::map<std::string, float, std::less<>> character_radians_per_tick;
    float default_radians_per_tick = 0.0f;

    static engine::Result<WeaponAimRules, WeaponAimConfigError> from_design(
        std::uint32_t ticks_per_second, const zandrel_design::WeaponAimConfig& config);

    float radians_per_tick(std::string_view asset_key) const;

    friend bool operator==(const WeaponAimRules&, const WeaponAimRules&) = default;
};

// Points the gaze along the stick (as a unit vector) for living characters whose gaze is not locked by a
// mage shot; a released stick keeps the last gaze.
using GazeCharacters = engine::Query<const zandrel_world_data::input::GazeIntent&,
                                     engine::Mut<zandrel_world_data::combat::GazeDirection>,
                                     engine::Option<const zandrel_world_data::life::CharacterLifeState&>,
                                     engine::Option<const zandrel_world_data::combat::MageAttackState&>>;
void update_gaze_direction(GazeCharacters characters);

// Turns each weapon one step toward this tick's gaze along the shorter way; exactly behind, it keeps the
// way it last turned.
using AimingCharacters = engine::Query<
    const zandrel_world_data::identity::SelectedCharacter&, const zandrel_world_data::input::GazeIntent&,
    const zandrel_world_data::combat::GazeDirection&, engine::Mut<zandrel_world_data::combat::WeaponAimState>,
    engine::Option<const zandrel_world_data::life::CharacterLifeState&>>;
void update_weapon_aim(engine::Res<WeaponAimRules> rules, AimingCharacters characters);

}  // namespace zandrel_simulation

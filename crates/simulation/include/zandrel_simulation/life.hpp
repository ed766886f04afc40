// Death and the two ways back: the owner holds the confirm button until a timer fills (respawn near a spawn
// point), or a living character stands over the body holding the same button (revival on the spot). The
// last system of every tick, which also freezes everyone who is not alive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_design/tuning.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/respawn.hpp"
#include "zandrel_world_data/status.hpp"

namespace zandrel_simulation {

struct CharacterLifeConfigError {
    std::string_view text() const { return "character life configuration is invalid"; }
    std::string debug() const { return "CharacterLifeConfigError"; }
    friend bool operator==(const CharacterLifeConfigError&, const CharacterLifeConfigError&) = default;
};

// Resource: the health table in tick units.
struct CharacterLifeRules {
    float seconds_per_tick = 0.0f;
    std::uint32_t death_confirmation_ticks = 1;
    std::uint32_t revival_ticks = 1;
    // How a confirming body turns, faster and faster until the confirmation completes; read only by the
    // client's drawing.
    float death_confirmation_initial_radians_per_second = 0.0f;
    float death_confirmation_radians_per_second_squared = 0.0f;
    float revival_health_fraction = 0.0f;
    float respawn_health_fraction = 0.0f;
    float spawn_respawn_radius_meters = 0.0f;

    static engine::Result<CharacterLifeRules, CharacterLifeConfigError> from_design(
        std::uint32_t ticks_per_second, const zandrel_design::HealthConfig& health);

    // The filled share (0..1) of a confirmation after `ticks` held ticks.
    float confirmation_progress(float ticks) const;

    friend bool operator==(const CharacterLifeRules&, const CharacterLifeRules&) = default;
};

// A dead body lies turned 14° clockwise and shrunk to 0.9 of its size.
inline constexpr float kDeadBodyAngleRadians = -0.2443461f;
inline constexpr float kDeadBodyScale = 0.9f;

// A read-only copy of one character taken at the start of the life pass, so that every decision of the
// pass sees the same picture.
struct LifeSnapshot {
    engine::Entity entity;
    std::uint64_t actor_id = 0;
    std::optional<std::string> asset_key;
    std::optional<zandrel_world_data::movement::WorldPosition> position;
    std::optional<zandrel_world_data::movement::BodyFacing> facing;
    zandrel_world_data::life::CharacterLifeState life = zandrel_world_data::life::CharacterLifeState::Alive;
    bool confirm_pressed = false;
    std::optional<zandrel_world_data::status::StatusEffectState> status;
};

// Whether the reviver (found by entity among the snapshots, upright) touches the dead body (tilted and
// shrunk), by hurt geometry. False whenever a piece of either is missing.
bool bodies_overlap(engine::Entity reviver,
                    const zandrel_world_data::identity::SelectedCharacter* dead_character,
                    const zandrel_world_data::movement::WorldPosition* dead_position,
                    const zandrel_world_data::movement::BodyFacing* dead_facing,
                    const zandrel_content::derived::CharacterHurtGeometryCatalog* catalog,
                    std::span<const LifeSnapshot> snapshots);

// The life state machine of every character (death, confirmation, respawn, revival), then the freeze of
// every character that is not alive.
using LifeSnapshotSources =
    engine::Query<engine::Entity, const zandrel_world_data::identity::ActorId&,
                  const zandrel_world_data::life::CharacterLifeState&,
                  const zandrel_world_data::input::DeathConfirmIntent&,
                  engine::Option<const zandrel_world_data::identity::SelectedCharacter&>,
                  engine::Option<const zandrel_world_data::movement::WorldPosition&>,
                  engine::Option<const zandrel_world_data::movement::BodyFacing&>,
                  engine::Option<const zandrel_world_data::status::StatusEffectState&>>;
using LifeCycleCharacters =
    engine::Query<engine::Entity, const zandrel_world_data::identity::ActorId&,
                  engine::Mut<zandrel_world_data::movement::WorldPosition>,
                  engine::Mut<zandrel_world_data::combat::CharacterHealth>,
                  engine::Mut<zandrel_world_data::life::CharacterLifeState>,
                  engine::Mut<zandrel_world_data::life::DeathConfirmationState>,
                  engine::Mut<zandrel_world_data::life::RevivalState>,
                  engine::Mut<zandrel_world_data::life::RespawnState>,
                  const zandrel_world_data::input::DeathConfirmIntent&,
                  engine::Option<const zandrel_world_data::identity::SelectedCharacter&>,
                  engine::Option<const zandrel_world_data::movement::BodyFacing&>>;
using FreezableCharacters =
    engine::Query<const zandrel_world_data::life::CharacterLifeState&,
                  engine::Option<engine::Mut<zandrel_world_data::movement::MovementVelocity>>,
                  engine::Option<engine::Mut<zandrel_world_data::movement::MovementDirection>>,
                  engine::Option<engine::Mut<zandrel_world_data::movement::RunState>>,
                  engine::Option<engine::Mut<zandrel_world_data::movement::DashState>>,
                  engine::Option<engine::Mut<zandrel_world_data::combat::HammerAttackState>>>;
void update_character_life(
    engine::Res<CharacterLifeRules> rules, engine::Res<zandrel_world_data::respawn::SpawnLayout> layout,
    engine::OptionRes<zandrel_content::derived::CharacterHurtGeometryCatalog> hurt_catalog,
    LifeSnapshotSources snapshot_source, LifeCycleCharacters characters, FreezableCharacters frozen);

}  // namespace zandrel_simulation

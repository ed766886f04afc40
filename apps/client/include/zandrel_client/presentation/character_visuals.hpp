// One visual per replicated character and where it is drawn each frame: between the last two fixed ticks
// for the player's own, extrapolated for the others, eased after a server correction, depth-sorted in arenas.
#pragma once

#include <glm/vec2.hpp>

#include "engine/ecs/fwd.hpp"
#include "engine/net/session_settings.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/transform.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/tessary/asset_library.hpp"
#include "zandrel_client/tessary/character_visual.hpp"
#include "zandrel_network/position_exposure.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"

namespace zandrel_client::presentation {

inline constexpr const char* kLogTarget = "zandrel_client::presentation";

// The position last written into the character's transform, correction included.
struct PresentedWorldPosition {
    glm::vec2 value{0.0f};
    friend bool operator==(const PresentedWorldPosition&, const PresentedWorldPosition&) = default;
};

// The local character's WorldPosition at the last two fixed ticks.
struct LocalRenderHistory {
    glm::vec2 previous{0.0f};
    glm::vec2 current{0.0f};
    friend bool operator==(const LocalRenderHistory&, const LocalRenderHistory&) = default;
};

// The transform's z from before the character entered an arena, given back when it leaves.
struct ArenaDepth {
    float z = 0.0f;
    friend bool operator==(const ArenaDepth&, const ArenaDepth&) = default;
};

// Beside a ClientPositionCorrection: how long the current easing has run, so that it ends on time.
struct CorrectionEasing {
    engine::Duration elapsed{0};
    friend bool operator==(const CorrectionEasing&, const CorrectionEasing&) = default;
};

// On the health bar sprite: whose health it shows.
struct HealthBarFill {
    engine::Entity owner;
    friend bool operator==(const HealthBarFill&, const HealthBarFill&) = default;
};

inline constexpr float kHealthBarHalfWidth = 0.4f;
inline constexpr float kHealthBarHeight = 0.06f;
inline constexpr float kHealthBarDepth = 20.0f;

using NewCharacters =
    engine::Query<engine::Entity, const zandrel_world_data::identity::SelectedCharacter&,
                  const zandrel_world_data::movement::WorldPosition&, engine::Without<RenderedCharacter>>;
void render_new_players(
    NewCharacters characters, engine::Res<tessary::CharacterAssetLibrary> library,
    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> colour_materials,
    engine::ResMut<engine::AssetStore<projection::ProjectionDepthMaterial>> depth_materials,
    engine::Commands commands, engine::Local<tessary::SharedCharacterMeshes> shared);

void initialize_local_render_history(
    engine::Query<engine::Entity, const zandrel_world_data::movement::WorldPosition&,
                  engine::With<RenderedCharacter>, engine::With<zandrel_world_data::input::MovementIntent>,
                  engine::Without<LocalRenderHistory>>
        characters,
    engine::Commands commands);

// Once per fixed tick, replays included, so that the history ends on the corrected ticks.
void capture_local_render_positions(
    engine::Query<const zandrel_world_data::movement::WorldPosition&, engine::Mut<LocalRenderHistory>,
                  engine::With<RenderedCharacter>>
        characters);

using PlacedCharacters = engine::Query<engine::Entity, const zandrel_world_data::movement::WorldPosition&,
                                       engine::Option<const LocalRenderHistory&>,
                                       engine::Option<const zandrel_network::RemotePositionExtrapolation&>,
                                       engine::Option<engine::Mut<zandrel_network::ClientPositionCorrection>>,
                                       engine::Option<engine::Mut<CorrectionEasing>>,
                                       engine::Option<const zandrel_world_data::life::CharacterLifeState&>,
                                       engine::Mut<PresentedWorldPosition>, engine::Mut<engine::Transform>,
                                       engine::Option<const ArenaDepth&>, engine::With<RenderedCharacter>>;
// The correction eases as the connection's prediction settings say (their defaults without a connection).
void sync_rendered_positions(engine::Res<engine::FixedTime> fixed, engine::Res<engine::VirtualTime> clock,
                             engine::OptionRes<engine::net::PredictionSettings> settings,
                             PlacedCharacters characters, engine::Commands commands);

// The rock's angle about z (radians) after `elapsed_seconds` of the virtual clock: 0.08 × sin(2π × 8 s),
// as smooth after ten hours as after one.
float run_rock_angle(double elapsed_seconds);

// The share of a correction's offset that one frame of `delta` keeps when the easing has run `elapsed`:
// decay_ratio per decay_period, and nothing once the correction duration is over.
float correction_share(const engine::net::PredictionSettings& settings, engine::Duration elapsed,
                       engine::Duration delta);

// Running characters rock in phase, 8 times a second; the others stand upright.
void apply_run_motion(engine::Res<engine::VirtualTime> clock,
                      engine::Query<const zandrel_world_data::movement::RunState&,
                                    engine::Mut<engine::Transform>, engine::With<RenderedCharacter>>
                          characters);

void update_health_bars(engine::Query<const HealthBarFill&, engine::Mut<engine::Transform>> bars,
                        engine::Query<const zandrel_world_data::combat::CharacterHealth&> owners);

// The share of health the bar shows: 0 for a non-positive or NaN maximum, NaN health gives an empty bar.
float health_fraction(const zandrel_world_data::combat::CharacterHealth& health);

// The local character's interpolation weight: overstep ÷ timestep in f32 seconds, not clamped.
float render_alpha(const engine::FixedTime& fixed);

}  // namespace zandrel_client::presentation

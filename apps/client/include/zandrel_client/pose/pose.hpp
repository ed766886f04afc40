// Posing a character's visual from its replicated state: pupils that follow the gaze inside their eyes,
// the body mirrored to the way it faces, and the tilt, spin and shrink of a downed or dying character.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/mat3x3.hpp>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/eyes/pupil.hpp"
#include "zandrel_client/tessary/character_visual.hpp"
#include "zandrel_simulation/life.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/status.hpp"

namespace zandrel_client::pose {

inline constexpr const char* kLogTarget = "zandrel_client::presentation";

// The tilt of a downed character, and the start of a dying one's spin (with the other sign).
inline constexpr float kStatusTiltRadians = 0.2443461f;

// A pupil that would move by no more than this squared distance keeps its mesh and translation.
inline constexpr float kPupilStillSquared = 1.1920929e-7f;

// What the gaze keeps between frames: the pupils paired with their owners (kept so the list is not
// reallocated), and each pupil's last placement with what it was computed from. The placement reads only
// the gaze and the linear part of the pupil's world transform, so a pupil whose gaze and turn are unchanged
// (a character walking while looking the same way) reuses it.
struct EyeGazeMemory {
    struct Placement {
        glm::vec2 gaze{0.0f};
        glm::mat3 linear{0.0f};  // the world transform without its translation
        eyes::Point centre{0.0f};
    };
    std::vector<std::pair<engine::Entity, engine::Entity>> pairs;
    std::unordered_map<std::uint64_t, Placement> placements;
};

using Pupils = engine::Query<engine::Entity, const eyes::EyePupil&, const engine::Mesh2d&,
                             engine::Mut<engine::Transform>>;

void apply_eye_gaze(
    engine::World& world, engine::Local<EyeGazeMemory> memory, Pupils pupils,
    engine::Query<const zandrel_world_data::combat::GazeDirection&, engine::Option<const engine::CullGroup&>>
        owners,
    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes);

void apply_body_facing(
    engine::Query<const zandrel_world_data::movement::BodyFacing&, const tessary::CharacterVisual&>
        characters,
    engine::Query<engine::Mut<engine::Transform>, engine::With<tessary::CharacterVisualOrientation>>
        orientations);

// The visual's angle about its body pivot and its scale for one state (the pose's step 1 to 3).
struct StatusPose {
    float angle = 0.0f;
    float scale = 1.0f;
    bool outlines_shown = true;
};
StatusPose status_pose(const zandrel_simulation::CharacterLifeRules& rules,
                       const zandrel_world_data::life::CharacterLifeState* life,
                       const zandrel_world_data::status::StatusEffectState* status,
                       const zandrel_world_data::life::DeathConfirmationState* confirmation);

// The orientation node's transform for a pose: rotated and scaled about the body pivot, its x scale
// keeping the sign of `current_x_scale` (the mirror), its z kept.
engine::Transform status_transform(const StatusPose& pose, glm::vec2 body_pivot, float current_x_scale,
                                   float z);

void apply_character_status_presentation(
    engine::Res<zandrel_simulation::CharacterLifeRules> rules,
    engine::Query<const tessary::CharacterVisual&,
                  engine::Option<const zandrel_world_data::life::CharacterLifeState&>,
                  engine::Option<const zandrel_world_data::status::StatusEffectState&>,
                  engine::Option<const zandrel_world_data::life::DeathConfirmationState&>,
                  engine::Option<const engine::CullGroup&>>
        characters,
    engine::Query<engine::Mut<engine::Transform>, engine::With<tessary::CharacterVisualOrientation>>
        orientations,
    engine::Query<engine::Mut<engine::Visibility>> visibilities);

}  // namespace zandrel_client::pose

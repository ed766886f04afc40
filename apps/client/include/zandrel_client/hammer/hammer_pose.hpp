// The hammer's pose each rendered frame: held, charged, swung, embedded at the impact point and recovered,
// interpolated between fixed ticks, with its two part sets shown in turn and its materials bent.
#pragma once

#include <span>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/hammer/hammer_presentation.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/tessary/hammer_presentation_state.hpp"
#include "zandrel_client/tessary/hammer_visual.hpp"
#include "zandrel_world_data/combat.hpp"

namespace zandrel_client::hammer {

// The hammer's components, built with the Hammerer's visual; the pose reads and moves them.
using tessary::HammerPresentationState;
using tessary::HammerVisual;
using tessary::RecoveryStart;

// What every hammer of one frame shares.
struct HammerFrame {
    float alpha = 0.0f;      // share of the next fixed tick elapsed, at most 1
    float max_turn = 0.0f;   // the embedded facing's catch-up per frame
    float snap_turn = 0.0f;  // within this the facing jumps to its target
};
HammerFrame hammer_frame(const engine::FixedTime& fixed, const engine::VirtualTime& virtual_time);

struct HammerPose {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};
    bool attacking = false;
    glm::vec2 deformation_offset{0.0f};
};

// The owner as the pose reads it; translation is its smoothed rendered position.
struct HammerOwner {
    zandrel_world_data::combat::WeaponAimState aim;
    zandrel_world_data::combat::HammerAttackState attack;
    glm::vec3 translation{0.0f};
};

// The pose of one hammer for its owner's phase; updates `state` as that phase requires. `current` is the
// hammer's transform before this frame (a recovery may start from it).
HammerPose pose_hammer(const HammerPresentationRules& rules, const HammerFrame& frame,
                       const HammerVisual& visual, const engine::Transform& current, const HammerOwner& owner,
                       HammerPresentationState& state);

using HammerVisibilities = engine::Query<engine::Mut<engine::Visibility>, engine::Without<HammerVisual>>;

// Writes only visibilities that differ; entities the query cannot reach are skipped.
void set_visual_visibility(std::span<const engine::Entity> entities, bool visible,
                           const HammerVisibilities& visibilities);

using HammerOwners = engine::Query<const zandrel_world_data::combat::WeaponAimState&,
                                   const zandrel_world_data::combat::HammerAttackState&,
                                   const engine::Transform&, engine::Without<HammerVisual>>;
using HammerVisuals =
    engine::Query<const HammerVisual&, engine::Mut<HammerPresentationState>, engine::Mut<engine::Transform>>;

void apply_hammer_pose(engine::Res<engine::FixedTime> fixed, engine::Res<engine::VirtualTime> virtual_time,
                       engine::Res<HammerPresentationRules> rules, HammerOwners owners, HammerVisuals hammers,
                       HammerVisibilities visibilities,
                       engine::ResMut<engine::AssetStore<projection::ProjectionDepthMaterial>> materials);

}  // namespace zandrel_client::hammer

// Gaze, facing and status pose of character visuals, written before transforms are propagated.
#include "zandrel_client/pose/pose.hpp"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_client/tessary/mesh.hpp"

namespace zandrel_client::pose {

using zandrel_content::manifest::AuthoredFacing;
using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::life::DeathConfirmationState;
using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::status::StatusEffectState;

// Places pupils along their owner's gaze, mirrors drawings to the side a character faces, and
// tilts and shrinks those that are down, dying or reviving. Facing and status share the
// orientation entity's transform: apply_body_facing writes x scale as plain 1 or -1, and
// status_transform keeps only that sign and sets the size again. Facing therefore has to run
// before status, or a shrunk body would be too wide for a frame. Gaze works from the world matrix
// as it stands when it runs, so it belongs after whatever poses the eyes.
void apply_eye_gaze(engine::World& world, engine::Local<EyeGazeMemory> memory, Pupils pupils,
                    engine::Query<const GazeDirection&, engine::Option<const engine::CullGroup&>> owners,
                    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes) {
    auto& pairs = memory->pairs;
    pairs.clear();
    // The pairs are copied out first so that no iteration over pupils is open while the loop below
    // reads the world and fetches single rows.
    for (auto [entity, pupil, mesh, transform] : pupils) pairs.emplace_back(entity, pupil.owner);
    // Only pupils still there are remembered, so despawned ones do not pile up. A placement is only reused
    // for the same gaze and frame, so one kept a little longer changes nothing.
    if (memory->placements.size() > pairs.size())
        std::erase_if(memory->placements, [&](const auto& entry) {
            return !pupils.get(engine::Entity::from_bits(entry.first)).has_value();
        });
    for (const auto& [entity, owner] : pairs) {
        const auto gaze = owners.get(owner);
        if (!gaze) continue;
        // An eye of a character culled off screen is not drawn; it follows the gaze again once it is near.
        if (const engine::CullGroup* group = std::get<1>(*gaze); group != nullptr && group->culled) continue;
        // Propagation runs after this frame's placement, so the global transforms would lag a frame.
        const auto world_matrix = engine::world_transform(world, entity);
        if (!world_matrix) {
            engine::log::warn(kLogTarget, {{"entity", entity}}, "cannot compute current eye transform");
            continue;
        }
        auto row = pupils.get(entity);
        if (!row) continue;
        auto& [e, pupil, mesh, transform] = *row;
        const GazeDirection& g = std::get<0>(*gaze);
        const glm::mat4& m = *world_matrix;
        const glm::vec2 gazed{g.x, g.y};
        // Leaves out the translation, so a character that merely walks keeps its cached placement.
        // This relies on position_for_world_gaze giving the same centre wherever the eye stands.
        const glm::mat3 linear(m);
        const auto [known, added] = memory->placements.try_emplace(entity.to_bits());
        EyeGazeMemory::Placement& placement = known->second;
        // A fresh entry has to be computed even if its default values happen to equal the current
        // gaze and frame, hence the check of added.
        if (added || placement.gaze != gazed || placement.linear != linear) {
            placement.gaze = gazed;
            placement.linear = linear;
            placement.centre = pupil.position_for_world_gaze(gazed, m);
        }

        const eyes::Point c = placement.centre;
        const glm::vec3 t = transform.get().translation;
        const float dx = c.x - t.x;
        const float dy = c.y - t.y;
        // Measured from where the pupil is drawn, not from the last computed centre, so a slow
        // gaze adds up over frames until it passes the threshold. It also spares the mesh rebuild
        // for moves too small to matter.
        if (dx * dx + dy * dy <= kPupilStillSquared) continue;
        engine::Mesh* content = mesh.mesh.is_null() ? nullptr : meshes->get_mut(mesh.mesh);
        // The transform is left alone here, so the pupil still counts as out of place and is tried
        // again on the next run.
        if (content == nullptr) {
            engine::log::warn(kLogTarget, "cannot update clipped pupil mesh");
            continue;
        }
        *content = tessary::pupil_mesh(pupil.clipped_geometry(c));
        // Moved only after the mesh was replaced, since the clipped shape fits this centre alone.
        // The depth stays as it was.
        transform->translation.x = c.x;
        transform->translation.y = c.y;
    }
}

namespace {

// The x scale sign for a facing, or 0 when the drawing has no side to mirror.
float facing_sign(BodyFacing facing, AuthoredFacing authored) {
    if (authored != AuthoredFacing::left && authored != AuthoredFacing::right) return 0.0f;
    switch (facing) {
        case BodyFacing::Authored:
            return 1.0f;
        case BodyFacing::Left:
            // A drawing authored facing left gets 1 for Left and -1 for Right.
            return authored == AuthoredFacing::left ? 1.0f : -1.0f;
        case BodyFacing::Right:
            return authored == AuthoredFacing::right ? 1.0f : -1.0f;
    }
    return 0.0f;
}

}  // namespace

void apply_body_facing(
    engine::Query<const BodyFacing&, const tessary::CharacterVisual&> characters,
    engine::Query<engine::Mut<engine::Transform>, engine::With<tessary::CharacterVisualOrientation>>
        orientations) {
    for (auto [facing, visual] : characters) {
        const float sign = facing_sign(facing, visual.authored_facing);
        // 0 means leave the scale alone; writing it would flatten the drawing to nothing.
        if (sign == 0.0f) continue;
        auto orientation = orientations.get(visual.orientation);
        if (!orientation) continue;
        std::get<0>(*orientation)->scale.x = sign;
    }
}

// Works out angle, size and outline visibility from plain values. A missing life state counts as
// alive, and knockdown or stun matters only then, as the other states set their own angle.
StatusPose status_pose(const zandrel_simulation::CharacterLifeRules& rules, const CharacterLifeState* life,
                       const StatusEffectState* status, const DeathConfirmationState* confirmation) {
    const CharacterLifeState state = life != nullptr ? *life : CharacterLifeState::Alive;
    const bool down = status != nullptr && (status->knockdowned_ticks != 0 || status->stunned_ticks != 0);
    const float held = confirmation != nullptr ? static_cast<float>(confirmation->held_ticks) : 0.0f;
    StatusPose pose;
    switch (state) {
        case CharacterLifeState::Dead:
        case CharacterLifeState::DeathConfirming: {
            const float t = held * rules.seconds_per_tick;
            // Uniformly accelerated rotation over the held time, starting at -kStatusTiltRadians.
            // With no confirmation state t is 0 and the body rests at that angle, the same one
            // Reviving uses, so there is no jump between them.
            pose.angle = 0.5f * rules.death_confirmation_radians_per_second_squared * t * t +
                         rules.death_confirmation_initial_radians_per_second * t - kStatusTiltRadians;
            break;
        }
        case CharacterLifeState::Reviving:
            pose.angle = -kStatusTiltRadians;
            break;
        case CharacterLifeState::Alive:
            // A living character that is down tilts the opposite way from a dying one.
            pose.angle = down ? kStatusTiltRadians : 0.0f;
            break;
    }
    const bool posed = state != CharacterLifeState::Alive || down;
    pose.scale = posed ? 0.9f : 1.0f;
    pose.outlines_shown = !posed;
    return pose;
}

engine::Transform status_transform(const StatusPose& pose, glm::vec2 body_pivot, float current_x_scale,
                                   float z) {
    const float s = pose.scale;
    // Only the sign is taken from the current scale. Reusing its size would multiply by 0.9 again
    // on every run.
    const float sx = std::signbit(current_x_scale) ? -s : s;
    const glm::vec2 p = body_pivot;
    const float c = std::cos(pose.angle);
    const float n = std::sin(pose.angle);
    // Where scale and rotation alone would carry the pivot. Translating by the difference holds it
    // still: with pivot (0, 1), a quarter turn and scale 0.9, moved is (-0.9, 0) and the
    // translation (0.9, 1), which brings the pivot back to (0, 1).
    const glm::vec2 moved{c * (sx * p.x) - n * (s * p.y), n * (sx * p.x) + c * (s * p.y)};
    engine::Transform t;
    t.translation = {p.x - moved.x, p.y - moved.y, z};
    t.scale = {sx, s, 1.0f};
    t.rotation = glm::angleAxis(pose.angle, glm::vec3{0.0f, 0.0f, 1.0f});
    return t;
}

void apply_character_status_presentation(
    engine::Res<zandrel_simulation::CharacterLifeRules> rules,
    engine::Query<const tessary::CharacterVisual&, engine::Option<const CharacterLifeState&>,
                  engine::Option<const StatusEffectState&>, engine::Option<const DeathConfirmationState&>,
                  engine::Option<const engine::CullGroup&>>
        characters,
    engine::Query<engine::Mut<engine::Transform>, engine::With<tessary::CharacterVisualOrientation>>
        orientations,
    engine::Query<engine::Mut<engine::Visibility>> visibilities) {
    for (auto [visual, life, status, confirmation, group] : characters) {
        // A character culled off screen is posed again once it is near.
        if (group != nullptr && group->culled) continue;
        const StatusPose pose = status_pose(*rules, life, status, confirmation);
        if (auto orientation = orientations.get(visual.orientation)) {
            engine::Mut<engine::Transform>& transform = std::get<0>(*orientation);
            // The mirror sign and the depth are read back from the transform, as they are the two
            // parts that the status pose does not decide.
            const engine::Transform& t = transform.get();
            *transform = status_transform(pose, visual.body_pivot, t.scale.x, t.translation.z);
        }
        const engine::Visibility wanted =
            pose.outlines_shown ? engine::Visibility::Visible : engine::Visibility::Hidden;
        // An outline entity that is gone is skipped, and the others are written only when their
        // visibility changes.
        for (const engine::Entity outline : visual.outlines)
            if (auto visibility = visibilities.get(outline))
                std::get<0>(*visibility).set_if_different(wanted);
    }
}

}  // namespace zandrel_client::pose

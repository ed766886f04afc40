// The hammer's frame: alpha and turn limits, the held, charging and swinging poses, and the system that
// writes pose, part visibility and material bending for every hammer whose owner is reachable.
#include "zandrel_client/hammer/hammer_pose.hpp"

#include "engine/ecs/ecs.hpp"
#include "hammer_embedded.hpp"

namespace zandrel_client::hammer {

using namespace pose_math;
using zandrel_world_data::combat::HammerAttackPhase;

// Each frame apply_hammer_pose derives the time values, looks up the owner of each hammer and lets
// pose_hammer choose a pose by attack phase, then writes the result to parts, materials and
// transform. Idle and charging share held_pose, and the swing begins from the same arrangement so
// that the phases join up. The previous phase, the owner's position and the transform written last
// frame feed the embedded and recovery poses, so they are read before being overwritten.
HammerFrame hammer_frame(const engine::FixedTime& fixed, const engine::VirtualTime& virtual_time) {
    const float overstep = static_cast<float>(static_cast<double>(fixed.overstep().count()) * 1e-9);
    const float timestep = static_cast<float>(static_cast<double>(fixed.timestep().count()) * 1e-9);
    HammerFrame frame;
    // The share of the next fixed tick already elapsed: an overstep of 5 ms in a 20 ms timestep
    // gives 0.25. The poses add it to whole tick counts to move smoothly between ticks.
    frame.alpha = std::min(1.0f, overstep / timestep);
    const float dt = virtual_time.delta_seconds();
    // Two full turns per second, but at most 30 degrees in one frame, a cap reached when a frame
    // lasts 1/24 s. A negative delta counts as zero.
    frame.max_turn = std::min(std::max(dt, 0.0f) * 4.0f * kPi, kPi / 6.0f);
    // The small floor lets a facing that is practically on target settle even when no time passes.
    frame.snap_turn = std::max(frame.max_turn, 0.00001f);
    return frame;
}

namespace {

// Behind the character, pointing away from d, the hand at g along the handle sitting on the socket.
HammerPose held_pose(const Scene& scene, glm::vec2 d, float g, float s, float k, float z) {
    const glm::vec2 a = scene.visual.attack_point;
    const glm::vec2 b = scene.visual.secondary_grip;
    HammerPose pose;
    // Turns the striking point to the side opposite d.
    pose.rotation = rot_z(angle(-d) - angle(a));
    // The held point is scaled by s before it is rotated, just as the transform will treat it;
    // otherwise a growing hammer would slide out of the hand. The last term then moves everything
    // along d by the fraction k of the distance between grip and striking point.
    const glm::vec2 xy = scene.t0 - rotate(pose.rotation, s * g * b) + k * length(a - b) * d;
    pose.translation = {xy.x, xy.y, z};
    pose.scale = {s, s, 1.0f};
    return pose;
}

// A grip of 0 puts the hammer's own origin on the socket, at plain size and without pull. An aim
// that is not finite falls back to the rest transform.
HammerPose idle_pose(const Scene& scene) {
    const float a = scene.owner.aim.angle_radians;
    if (!std::isfinite(a)) return scene.rest();
    const auto d = unit({std::cos(a), std::sin(a)});
    if (!d) return scene.rest();
    return held_pose(scene, *d, 0.0f, 1.0f, 0.0f, scene.visual.resting_layer);
}

glm::vec2 direction_of(const Scene& scene) {
    return {scene.owner.attack.direction.x, scene.owner.attack.direction.y};
}

HammerPose charging_pose(const Scene& scene) {
    const auto d = unit(direction_of(scene));
    if (!d) return scene.rest();
    const Charge charge{scene.rules};
    // The charge still grows here, so alpha is added; the swing uses the whole ticks it ended
    // with.
    const float ch = static_cast<float>(scene.owner.attack.charge_ticks) + scene.frame.alpha;
    return held_pose(scene, *d, charge.grip(ch), charge.scale(ch), clamp01(charge.pull(ch)),
                     scene.visual.resting_layer);
}

HammerPose swing_pose(const Scene& scene) {
    const auto d = unit(direction_of(scene));
    if (!d) {
        // Even without a direction the pose counts as attacking, so the attacking parts are shown
        // during this phase.
        HammerPose rest = scene.rest();
        rest.attacking = true;
        return rest;
    }
    const HammerVisual& visual = scene.visual;
    const Charge charge{scene.rules};
    const float ch = static_cast<float>(scene.owner.attack.charge_ticks);
    const float s = charge.scale(ch);
    const float g = charge.grip(ch);
    const float w = static_cast<float>(std::max<std::uint32_t>(1, scene.rules.attack.swing_ticks));
    const float u = (static_cast<float>(scene.owner.attack.phase_ticks) + scene.frame.alpha) / w;
    const float t = std::min(1.0f, u);
    // Up to 1.25 at mid-swing, then down to its plain size as it lands.
    const float v = t <= 0.5f ? s + (1.25f - s) * smooth(2.0f * t) : 1.25f - 0.25f * smooth(2.0f * t - 1.0f);
    const float k = clamp01(charge.pull(ch) * (1.0f - smooth(u)));
    const glm::quat q1 = rot_z(angle(-*d) - angle(visual.attack_point));
    // Half a turn about the axis across d carries the striking end from behind the character,
    // upright at t = 0.5, to the front.
    const glm::quat q2 = rot_about(perp(*d), t * kPi);
    HammerPose pose;
    pose.rotation = q2 * q1;
    // The handle's direction as seen in the plane: -d at the start, zero when upright and d at the
    // end. At t = 0 the pull term below therefore equals the one in held_pose.
    const glm::vec2 pointing = -*d * std::cos(t * kPi);
    const glm::vec2 xy = scene.t0 - rotate(pose.rotation, v * g * visual.secondary_grip) -
                         k * length(visual.attack_point - visual.secondary_grip) * pointing;
    // The layer changes at mid-swing, when the handle is upright and passes from behind to in
    // front.
    pose.translation = {xy.x, xy.y, t >= 0.5f ? visual.attacking_layer : visual.resting_layer};
    pose.scale = {v, v, 1.0f};
    pose.attacking = true;
    return pose;
}

}  // namespace

// Gathers the frame's inputs into a Scene, whose last member turns world points into parent
// coordinates, and picks the pose by phase. Idle, charging and swing drop any stored recovery;
// embedded_pose clears it itself on entry, and recovery_pose relies on it surviving between
// frames.
HammerPose pose_hammer(const HammerPresentationRules& rules, const HammerFrame& frame,
                       const HammerVisual& visual, const engine::Transform& current, const HammerOwner& owner,
                       HammerPresentationState& state) {
    const glm::vec2 p{owner.translation.x, owner.translation.y};
    const Scene scene{rules,
                      frame,
                      visual,
                      owner,
                      {visual.rest_transform.translation.x, visual.rest_transform.translation.y},
                      p,
                      visual.character_pivot - p};
    HammerPose pose;
    switch (owner.attack.phase) {
        case HammerAttackPhase::Idle:
            pose = idle_pose(scene);
            state.recovery.reset();
            break;
        case HammerAttackPhase::Charging:
            pose = charging_pose(scene);
            state.recovery.reset();
            break;
        case HammerAttackPhase::Swing:
            pose = swing_pose(scene);
            state.recovery.reset();
            break;
        case HammerAttackPhase::Embedded:
            pose = embedded_pose(scene, state);
            break;
        case HammerAttackPhase::Recovery:
            pose = recovery_pose(scene, current, state);
            break;
    }
    // Stored after the switch, because the poses compare against the phase and position of the
    // previous call. Setting them earlier would hide the moment a phase begins.
    state.last_phase = owner.attack.phase;
    state.anchor = p;
    return pose;
}

void set_visual_visibility(std::span<const engine::Entity> entities, bool visible,
                           const HammerVisibilities& visibilities) {
    const engine::Visibility wanted = visible ? engine::Visibility::Visible : engine::Visibility::Hidden;
    // Entities without a visibility row are skipped.
    for (const engine::Entity e : entities)
        if (auto row = visibilities.get(e)) std::get<0>(*row).set_if_different(wanted);
}

void apply_hammer_pose(engine::Res<engine::FixedTime> fixed, engine::Res<engine::VirtualTime> virtual_time,
                       engine::Res<HammerPresentationRules> rules, HammerOwners owners, HammerVisuals hammers,
                       HammerVisibilities visibilities,
                       engine::ResMut<engine::AssetStore<projection::ProjectionDepthMaterial>> materials) {
    const HammerFrame frame = hammer_frame(*fixed, *virtual_time);
    for (auto [visual, state, transform] : hammers) {
        const auto row = owners.get(visual.owner);
        // A hammer whose owner is not found keeps its last transform, part visibility and state.
        if (!row) continue;
        const auto& [aim, attack, owner_transform] = *row;
        const HammerOwner owner{aim, attack, owner_transform.translation};
        // The transform still holds the pose of the previous frame, which is where a recovery
        // following the embedded phase starts.
        const HammerPose pose = pose_hammer(*rules, frame, visual, transform.get(), owner, *state);

        set_visual_visibility(visual.resting_parts, !pose.attacking, visibilities);
        set_visual_visibility(visual.attacking_parts, pose.attacking, visibilities);

        if (!visual.materials.empty()) {
            const glm::vec2 p{owner.translation.x, owner.translation.y};
            const glm::vec2 t0{visual.rest_transform.translation.x, visual.rest_transform.translation.y};
            // The bend follows whole ticks of charge: the grip the simulation used for the strike.
            const float g0 = rules->attack.grip_progress(static_cast<float>(attack.charge_ticks));
            // The socket moved from parent to world coordinates, the reverse of the offset used
            // for the poses.
            const glm::vec2 pivot = p - visual.character_pivot + t0;
            // The lower bound keeps the extent above zero when grip and striking point coincide.
            const float extent = std::max(length(visual.attack_point - g0 * visual.secondary_grip), kEpsilon);
            for (const auto& handle : visual.materials) {
                projection::ProjectionDepthMaterial* m = materials->get_mut(handle);
                if (m == nullptr) continue;
                m->deformation_offset = pose.deformation_offset;
                m->deformation_pivot = pivot;
                m->deformation_extent = extent;
                // The pose's layer is relative to the owner, so the owner's own z is added.
                m->presentation_layer = owner.translation.z + pose.translation.z;
            }
        }

        engine::Transform& out = *transform;
        out.rotation = pose.rotation;
        out.translation = pose.translation;
        out.scale = pose.scale;
    }
}

}  // namespace zandrel_client::hammer

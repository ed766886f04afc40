// The hammer stuck at the impact point (facing from the socket, vibrating, turning over at the end) and
// its recovery from wherever it lay back to the hand, turning the short way round.
#include "hammer_embedded.hpp"

namespace zandrel_client::hammer::pose_math {

using zandrel_world_data::combat::HammerAttackPhase;
using zandrel_world_data::combat::WeaponTurnDirection;

namespace {

// Both poses are computed from the scene plus a small state carried between frames, so the order
// of calls matters. embedded_pose clears that state on its first frame, then follows the facing
// from socket to impact point and builds the rotation from it. recovery_pose captures its start
// once, in world coordinates, and afterwards blends towards a target that is recomputed from the
// current aim. Both compare the phase of the previous call with the current one, so the caller
// must update last_phase and the anchor only after the pose is made.
inline constexpr float kHoldDistance = 0.02f;
// Wider than the hold distance on purpose: a socket wavering between 0.02 and 0.04 from the impact
// point keeps whichever mode it was in instead of switching back and forth.
inline constexpr float kReleaseDistance = 0.04f;
inline constexpr float kWobbleAmplitude = 0.006f;
inline constexpr float kWobbleRate = 0.9f;
// How near to exactly half a turn the recovery must be before the last turn direction, not
// rounding, picks the side.
inline constexpr float kHalfTurnTolerance = 0.00001f;

// Freezes the facing while the socket is on the impact point, and lets it catch up at a limited rate
// once the socket has moved away again, so a character shuffling over its hammer does not spin it.
void track_facing(const Scene& scene, HammerPresentationState& state) {
    const glm::vec2 e = scene.impact_parent() - scene.t0;
    if (!finite(e)) return;
    const float len = length(e);
    if (state.angle_held) {
        if (len < kReleaseDistance) return;
        state.angle_held = false;
        state.angle_catching_up = true;
    } else if (len <= kHoldDistance) {
        state.angle_held = true;
        state.angle_catching_up = false;
        return;
    }
    if (len <= kEpsilon) return;
    // The caller must have set embedded_angle before this, since it is dereferenced without a
    // check.
    float& facing = *state.embedded_angle;
    // Wrapping next to the current facing keeps the difference within half a turn, so the catch-up
    // takes the short way across the ±π seam.
    const float w = wrap_near(angle(e), facing);
    if (!state.angle_catching_up) {
        facing = w;
        return;
    }
    const float diff = w - facing;
    // Once the rest fits into one step the facing lands exactly on the target, and from the next
    // frame it follows without a limit.
    if (std::abs(diff) <= scene.frame.snap_turn) {
        facing = w;
        state.angle_catching_up = false;
    } else {
        facing += std::isnan(diff) ? diff : std::copysign(scene.frame.max_turn, diff);
    }
}

}  // namespace

HammerPose embedded_pose(const Scene& scene, HammerPresentationState& state) {
    // First frame of a new strike: the facing, the hold flags and the recovery start left by an
    // earlier strike must not leak into this one.
    if (state.last_phase != HammerAttackPhase::Embedded) {
        state.embedded_angle.reset();
        state.angle_held = false;
        state.angle_catching_up = false;
        state.recovery.reset();
    }
    const HammerVisual& visual = scene.visual;
    const auto& attack = scene.owner.attack;
    const Charge charge{scene.rules};
    const float alpha = scene.frame.alpha;
    const float ticks = static_cast<float>(attack.phase_ticks) + alpha;

    // The turn-over fills the last turn_ticks before the phase's last tick.
    const std::uint32_t last = std::max<std::uint32_t>(scene.rules.attack.embedded_ticks, 1) - 1;
    // With 30 embedded ticks and 9 turn ticks, last is 29 and start is 20, so the turn runs from
    // tick 20 to 29. A phase too short for the whole turn starts it at tick 0, and the divisor
    // below stays at least 1.
    const std::uint32_t start = last > scene.rules.turn_ticks ? last - scene.rules.turn_ticks : 0u;
    const float kk =
        clamp01((ticks - static_cast<float>(start)) / std::max(static_cast<float>(last - start), 1.0f));
    const float h = smooth(kk);

    // From the point held by the hand to the striking point, in the hammer's own coordinates. It
    // uses whole charge ticks because the charge no longer grows.
    const glm::vec2 l =
        visual.attack_point - charge.grip(static_cast<float>(attack.charge_ticks)) * visual.secondary_grip;
    HammerPose pose = scene.rest();
    // When the two points coincide there is no handle direction to turn, so the rest pose stays.
    if (l.x * l.x + l.y * l.y > kEpsilon) {
        const glm::vec2 d =
            unit(glm::vec2{attack.direction.x, attack.direction.y}).value_or(glm::vec2{1.0f, 0.0f});
        // The strike direction is only the seed. It stays in use while the socket starts within
        // the hold distance; otherwise track_facing replaces it in the same frame.
        if (!state.embedded_angle) state.embedded_angle = angle(d);
        track_facing(scene, state);
        const float a = *state.embedded_angle;
        const glm::vec2 u{std::cos(a), std::sin(a)};
        // Applied right to left: q1 lays l along -u, q2 flips it over to +u, and q3 rolls the
        // hammer about u, which leaves its direction alone. At h = 1 the two half turns combine
        // into one about z, giving the flat rotation angle(u) - angle(l) that recovery_pose also
        // rebuilds.
        const glm::quat q1 = rot_z(angle(-u) - angle(l));
        const glm::vec2 across = unit(perp(u)).value_or(glm::vec2{0.0f, 0.0f});
        const glm::quat q2 = rot_about(across, kPi);
        const glm::quat q3 = rot_about(u, h * kPi);
        pose.rotation = q3 * q2 * q1;
        // Solved for the translation that puts the rotated striking point exactly on the impact
        // point, whatever the rotation is.
        const glm::vec2 xy = scene.impact_parent() - rotate(pose.rotation, visual.attack_point);
        pose.translation = {xy.x, xy.y, visual.attacking_layer};
        pose.scale = {1.0f, 1.0f, 1.0f};
    }
    pose.attacking = true;
    // The shake runs across the strike direction and fades with the turn-over, reaching zero at h
    // = 1. Without a usable direction the offset keeps its default.
    if (const auto side = unit(glm::vec2{attack.direction.x, attack.direction.y}))
        pose.deformation_offset = kWobbleAmplitude * std::sin(kWobbleRate * ticks) * (1.0f - h) * perp(*side);
    return pose;
}

HammerPose recovery_pose(const Scene& scene, const engine::Transform& current,
                         HammerPresentationState& state) {
    const HammerVisual& visual = scene.visual;
    const engine::Transform& rest = visual.rest_transform;
    const auto& attack = scene.owner.attack;

    // The target defaults to the rest transform. With a finite aim it becomes what idle_pose gives
    // for that aim, so the change to Idle shows no jump in rotation, position or scale.
    glm::quat target_rotation = rest.rotation;
    glm::vec2 target_translation{rest.translation.x, rest.translation.y};
    glm::vec3 target_scale = rest.scale;
    const float aim = scene.owner.aim.angle_radians;
    if (std::isfinite(aim)) {
        const glm::vec2 d = glm::vec2{std::cos(aim), std::sin(aim)} / length({std::cos(aim), std::sin(aim)});
        target_rotation = rot_z(angle(-d) - angle(visual.attack_point));
        target_translation = scene.t0;
        target_scale = {1.0f, 1.0f, 1.0f};
    }
    const float target_yaw = yaw_of(target_rotation).value_or(yaw_of(rest.rotation).value_or(0.0f));

    // The start is captured once per recovery; taking it again on later frames would restart the
    // blend from a moving point.
    if (state.last_phase != HammerAttackPhase::Recovery || !state.recovery) {
        glm::quat start_rotation;
        glm::vec2 start_translation;
        glm::vec3 start_scale;
        glm::vec2 anchor0 = scene.p;
        // The transform on screen was computed for the owner's position in the previous frame, so
        // it has to be paired with the anchor stored then, not with the current position.
        if (state.last_phase == HammerAttackPhase::Embedded) {
            start_rotation = current.rotation;
            start_translation = {current.translation.x, current.translation.y};
            start_scale = current.scale;
            anchor0 = state.anchor.value_or(scene.p);
        } else {
            // Not seen embedded (a visual spawned mid-recovery): rebuild where the hammer lay.
            const glm::vec2 impact = scene.impact_parent();
            const glm::vec2 e = impact - scene.t0;
            // The remembered facing comes first, then the line from socket to impact point, then
            // the strike direction, and +x as the last resort.
            glm::vec2 u;
            if (state.embedded_angle)
                u = {std::cos(*state.embedded_angle), std::sin(*state.embedded_angle)};
            else if (finite(e) && e.x * e.x + e.y * e.y > kEpsilon)
                u = e / length(e);
            else
                u = unit(glm::vec2{attack.direction.x, attack.direction.y}).value_or(glm::vec2{1.0f, 0.0f});
            const Charge charge{scene.rules};
            const glm::vec2 l = visual.attack_point -
                                charge.grip(static_cast<float>(attack.charge_ticks)) * visual.secondary_grip;
            if (l.x * l.x + l.y * l.y <= kEpsilon) {
                start_rotation = rest.rotation;
                start_translation = scene.t0;
                start_scale = rest.scale;
            } else {
                start_rotation = rot_z(angle(u) - angle(l));
                start_translation = impact - rotate(start_rotation, visual.attack_point);
                start_scale = {1.0f, 1.0f, 1.0f};
            }
        }
        RecoveryStart recovery;
        // Only the direction of +x in the plane is kept. If it has none, the yaw starts at the
        // target and does not turn.
        recovery.start_yaw = yaw_of(start_rotation).value_or(target_yaw);
        // In world coordinates, so the hammer starts where it lay even if the character has moved since.
        recovery.start_translation = start_translation + anchor0 - visual.character_pivot;
        recovery.start_scale = start_scale;
        const float e0 = wrap_near(target_yaw, recovery.start_yaw);
        // At half a turn both ways are equally short and wrap_near always yields the negative
        // side. From 0 to π it returns -π, which a counter-clockwise last turn changes to +π.
        if (std::abs(std::abs(e0 - recovery.start_yaw) - kPi) <= kHalfTurnTolerance)
            recovery.end_yaw = scene.owner.aim.last_turn_direction == WeaponTurnDirection::CounterClockwise
                                   ? recovery.start_yaw + kPi
                                   : recovery.start_yaw - kPi;
        else
            recovery.end_yaw = e0;
        state.recovery = recovery;
    }

    RecoveryStart& recovery = *state.recovery;
    // Wrapping near the previous end, not the start, keeps the turn going the same way while the
    // aim moves. With an end of 3.1, an aim of -3.08 becomes about 3.2 and does not swing back
    // round.
    recovery.end_yaw = wrap_near(target_yaw, recovery.end_yaw);
    const float r = (static_cast<float>(attack.phase_ticks) + scene.frame.alpha) /
                    static_cast<float>(std::max<std::uint32_t>(1, scene.rules.attack.recovery_ticks));
    const float h = smooth(r);
    const float yaw = recovery.start_yaw + clamp01(h) * (recovery.end_yaw - recovery.start_yaw);

    HammerPose pose;
    pose.rotation = rot_z(yaw);
    // Blending happens in world coordinates: at h = 0 the hammer stays where it lay while the
    // owner walks, and at h = 1 the owner's movement cancels out and it sits on the target.
    const glm::vec2 target_world = target_translation - scene.to_parent;
    const glm::vec2 xy = (1.0f - h) * recovery.start_translation + h * target_world + scene.to_parent;
    pose.translation = {xy.x, xy.y, h < 1.0f ? visual.attacking_layer : visual.resting_layer};
    pose.scale = (1.0f - h) * recovery.start_scale + h * target_scale;
    return pose;
}

}  // namespace zandrel_client::hammer::pose_math

// Mage eye-beam rules, the beam state machine with its firing step, the end of flight and cooldown, and
// the visible part of a beam.
#include "zandrel_simulation/combat/mage_attack.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/numeric.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"
#include "zandrel_simulation/ticks.hpp"

namespace zandrel_simulation {

namespace {

using zandrel_world_data::combat::EyeBeamState;
using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::MageAttackState;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::movement::WorldPosition;

bool positive_finite(float value) { return std::isfinite(value) && value > 0.0f; }

// The beam's unit direction; (0, 0) when it has none.
glm::vec2 unit_direction(const GazeDirection& direction) {
    // A zero direction divides 0 by 0, and the resulting NaN is what the check below catches.
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    const glm::vec2 d{direction.x / length, direction.y / length};
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) return {0.0f, 0.0f};
    return d;
}

// Holds references to the rules and eye geometry, so it must not outlive them;
// advance_mage_attacks builds one per character and uses it at once.
struct Firing {
    const MageAttackRules& rules;
    const zandrel_content::derived::MageEyeGeometry& eyes;
    GazeDirection gaze;
    WorldPosition position;
    BodyFacing facing;
};

// Both beams leave the eyes along the gaze with everything the charge buys; an unusable gaze drops the
// charge without a shot.
MageAttackState fire(const Firing& f, std::uint32_t charge_ticks, bool forced) {
    const float length = std::sqrt(f.gaze.x * f.gaze.x + f.gaze.y * f.gaze.y);
    GazeDirection g{};
    // Testing the inverse covers both extremes: a zero length gives infinity and an infinite
    // length gives 0, and both are refused.
    if (positive_finite(1.0f / length)) g = GazeDirection{f.gaze.x / length, f.gaze.y / length};
    if (g.x == 0.0f && g.y == 0.0f) return MageAttackState{};

    const auto& rules = f.rules;
    // Keeps the charge between the two limits whatever the caller passes: with limits of 10 and
    // 60, 5 becomes 10 and 80 becomes 60.
    const std::uint32_t c =
        std::min(std::max(charge_ticks, rules.minimum_charge_ticks), rules.maximum_charge_ticks);
    const float charge = static_cast<float>(c);
    MageAttackState shot{};
    // The cooldown starts with the shot, and its phase_ticks also serves as the beams' flight
    // time.
    shot.phase = MageAttackPhase::Cooldown;
    shot.phase_ticks = 0;
    shot.charge_ticks = c;
    // The gaze lock is a tick count like any duration: rounded, at least 1, saturating.
    shot.gaze_lock_ticks = seconds_to_ticks(charge * rules.gaze_lock_ticks_per_charge_tick, 1);
    // After a forced shot the button is still down. This flag makes the caster let go before
    // charging again.
    shot.release_required = forced;
    // Range, length and damage are stored with the shot, so the later beam steps read them from
    // the state instead of deriving them from the charge again.
    shot.range_meters = charge * rules.range_meters_per_charge_tick;
    shot.projectile_length_meters = charge * rules.projectile_length_meters_per_charge_tick;
    shot.damage_per_beam = charge * rules.damage_per_charge_tick;

    // The sign applies to the horizontal eye offset alone; the height and the beam direction are
    // unaffected by the body's facing.
    const float side = facing_sign(f.eyes.authored_facing, f.facing);
    const auto beam = [&](const zandrel_content::derived::EyeBeamEmitter& eye) {
        EyeBeamState b{};
        b.origin = {f.position.x + side * eye.center.x, f.position.y + eye.center.y};
        // Both beams share one direction, so they fly parallel, and turning the gaze later does
        // not bend them.
        b.direction = g;
        b.width = eye.width * rules.laser_width_to_eye_width_ratio;
        b.active = true;
        return b;
    };
    shot.left_beam = beam(f.eyes.left_eye);
    shot.right_beam = beam(f.eyes.right_eye);
    return shot;
}

// A release (or a disarm) ends the charge: a shot when it has gathered enough, nothing otherwise.
MageAttackState release(const Firing& f, const MageAttackState& state) {
    // With a minimum of 10 ticks, a charge of 9 is dropped and a charge of 10 fires.
    if (state.charge_ticks >= f.rules.minimum_charge_ticks) return fire(f, state.charge_ticks, false);
    return MageAttackState{};
}

// Returns the next state without storing it. Cooldown has no exit here: finish_mage_cooldowns ends
// it once the count is full.
MageAttackState advanced(const Firing& f, MageAttackState state, bool pressed, bool disarmed) {
    const auto& rules = f.rules;
    switch (state.phase) {
        case MageAttackPhase::Idle:
            // The button is read as held, not as newly pressed, so a caster who keeps it down
            // through a disarm starts charging as soon as the disarm ends.
            if (!pressed || disarmed) return state;
            // The tick of the press counts as charge.
            state.phase = MageAttackPhase::Charging;
            state.phase_ticks = 1;
            state.charge_ticks = 1;
            return state;
        case MageAttackPhase::Charging:
            // The tick of the release adds no charge; the shot uses what was gathered up to the
            // tick before.
            if (!pressed || disarmed) return release(f, state);
            // phase_ticks runs on after charge_ticks has reached its cap, which is how the forced
            // release is timed. With a maximum of 60 and a forced release at 90, the charge stays
            // at 60 from the 60th tick and fires on the 90th.
            state.phase_ticks = engine::saturating_increment(state.phase_ticks);
            state.charge_ticks = std::min(state.phase_ticks, rules.maximum_charge_ticks);
            if (state.phase_ticks >= rules.forced_release_ticks) return fire(f, state.charge_ticks, true);
            return state;
        case MageAttackPhase::Cooldown:
            // Letting go for a single tick anywhere in the cooldown is enough, even if the button
            // is pressed again before it ends.
            if (!pressed) state.release_required = false;
            // The count stops at cooldown_ticks, the value finish_mage_cooldowns waits for.
            state.phase_ticks =
                std::min(engine::saturating_increment(state.phase_ticks), rules.cooldown_ticks);
            return state;
        case MageAttackPhase::WaitingForRelease:
            // The tick that sees the release returns to the default state; a new charge needs a
            // press on a later tick.
            return pressed ? state : MageAttackState{};
    }
    return MageAttackState{};
}

}  // namespace

std::string to_string(const MageAttackConfigError& error) { return std::string(error.text()); }

engine::Result<MageAttackRules, MageAttackConfigError> MageAttackRules::from_design(
    std::uint32_t ticks_per_second, const zandrel_design::MageDesign& mage,
    const zandrel_design::MageEyeBeamsDesign& beams) {
    if (ticks_per_second == 0 || !mage.is_valid()) return engine::Err(MageAttackConfigError{});
    // The comparisons are written so that a NaN fails them. The forced release must come strictly
    // after the full charge, which leaves time to hold a full charge before it fires by itself.
    const bool valid = beams.schema_version == 1 && beams.name_key == "EyeBeams" &&
                       positive_finite(beams.minimum_charge_seconds) &&
                       std::isfinite(beams.maximum_charge_seconds) &&
                       beams.maximum_charge_seconds >= beams.minimum_charge_seconds &&
                       std::isfinite(beams.forced_release_seconds) &&
                       beams.forced_release_seconds > beams.maximum_charge_seconds &&
                       positive_finite(beams.cooldown_seconds) &&
                       positive_finite(beams.projectile_speed_meters_per_second) &&
                       positive_finite(beams.gaze_lock_seconds_per_charge_second) &&
                       positive_finite(beams.range_meters_per_charge_second) &&
                       positive_finite(beams.damage_per_charge_second);
    if (!valid) return engine::Err(MageAttackConfigError{});

    const float rate = static_cast<float>(ticks_per_second);
    MageAttackRules rules;
    rules.minimum_charge_ticks = seconds_to_ticks(beams.minimum_charge_seconds, ticks_per_second);
    rules.maximum_charge_ticks = seconds_to_ticks(beams.maximum_charge_seconds, ticks_per_second);
    rules.forced_release_ticks = seconds_to_ticks(beams.forced_release_seconds, ticks_per_second);
    rules.cooldown_ticks = seconds_to_ticks(beams.cooldown_seconds, ticks_per_second);
    rules.projectile_speed_meters_per_tick =
        per_second_to_per_tick(beams.projectile_speed_meters_per_second, ticks_per_second);
    // Seconds of lock per second of charge is a plain ratio, so it holds for ticks per tick
    // without conversion.
    rules.gaze_lock_ticks_per_charge_tick = beams.gaze_lock_seconds_per_charge_second;
    // A beam is as long as the way it travels while the gaze is locked.
    rules.projectile_length_meters_per_charge_tick =
        beams.projectile_speed_meters_per_second * beams.gaze_lock_seconds_per_charge_second / rate;
    rules.range_meters_per_charge_tick =
        per_second_to_per_tick(beams.range_meters_per_charge_second, ticks_per_second);
    rules.damage_per_charge_tick = per_second_to_per_tick(beams.damage_per_charge_second, ticks_per_second);
    rules.laser_width_to_eye_width_ratio = mage.laser_width_to_eye_width_ratio;
    return rules;
}

float MageAttackRules::charge_progress(std::uint32_t charge_ticks) const {
    // The floor of 1 prevents a division by zero when the rules carry no maximum. Charges above
    // the maximum count as full, so the result stays between 0 and 1.
    const std::uint32_t maximum = std::max<std::uint32_t>(maximum_charge_ticks, 1);
    return static_cast<float>(std::min(charge_ticks, maximum)) / static_cast<float>(maximum);
}

std::optional<BeamSegment> visible_beam_segment(const MageAttackRules& rules,
                                                const zandrel_world_data::combat::MageAttackState& state,
                                                const zandrel_world_data::combat::EyeBeamState& beam) {
    if (state.phase != MageAttackPhase::Cooldown || !beam.active || !(beam.width > 0.0f)) return std::nullopt;
    // The front is worked out from the elapsed ticks rather than stored, so there is no position
    // to keep in step. On the firing tick it is 0 and nothing is visible yet.
    const float front = static_cast<float>(state.phase_ticks) * rules.projectile_speed_meters_per_tick;
    // Written so that a NaN front or range shows nothing.
    if (!(front > 0.0f) || !(front <= state.range_meters)) return std::nullopt;
    const glm::vec2 d = unit_direction(beam.direction);
    if (d.x == 0.0f && d.y == 0.0f) return std::nullopt;
    // The tail waits at the eye until the whole beam has emerged. At 2 metres per tick and a
    // length of 5, tick 2 spans 0 to 4 and tick 4 spans 3 to 8.
    const float tail = engine::nan_max(0.0f, front - state.projectile_length_meters);
    BeamSegment segment;
    segment.start = {beam.origin.x + tail * d.x, beam.origin.y + tail * d.y};
    segment.end = {beam.origin.x + front * d.x, beam.origin.y + front * d.y};
    return segment;
}

void advance_mage_attacks(engine::OptionRes<MageAttackRules> rules,
                          engine::OptionRes<zandrel_content::derived::MageEyeGeometry> eyes,
                          MageCasters characters) {
    // Without the rules or the eye geometry no state changes, so charges and cooldowns stand
    // still.
    if (!rules || !eyes) return;
    for (auto [intent, gaze, position, facing, state, status, life] : characters) {
        const bool held_down =
            status != nullptr && (status->knockdowned_ticks > 0 || status->stunned_ticks > 0);
        // Knockdown, stun and death wipe the whole state, including beams in flight and the
        // remaining cooldown. A disarm is milder: it ends a charge or prevents one and leaves a
        // running cooldown alone.
        if (held_down || (life != nullptr && *life != CharacterLifeState::Alive)) {
            state.set_if_different(MageAttackState{});
            continue;
        }
        const bool disarmed = status != nullptr && status->disarmed_ticks > 0;
        const Firing firing{*rules, *eyes, gaze, position, facing};
        state.set_if_different(advanced(firing, state.get(), intent.pressed, disarmed));
    }
}

// Switches off beams that have flown their range but leaves the phase alone, so the cooldown runs
// on. A front exactly at the range is still visible to visible_beam_segment, so the hit test has
// to run before this step to judge that last stretch.
void expire_mage_beams(engine::Res<MageAttackRules> rules, MageStates characters) {
    for (auto [state] : characters) {
        const MageAttackState& s = state.get();
        if (s.phase != MageAttackPhase::Cooldown) continue;
        const float front = static_cast<float>(s.phase_ticks) * rules->projectile_speed_meters_per_tick;
        if (!(front >= s.range_meters)) continue;
        MageAttackState next = s;
        next.left_beam.active = false;
        next.right_beam.active = false;
        state.set_if_different(next);
    }
}

void finish_mage_cooldowns(engine::Res<MageAttackRules> rules, MageStates characters) {
    for (auto [state] : characters) {
        const MageAttackState& s = state.get();
        // The count must have reached cooldown_ticks: with 30, a count of 29 waits and 30
        // finishes.
        if (s.phase != MageAttackPhase::Cooldown || s.phase_ticks < rules->cooldown_ticks) continue;
        MageAttackState next{};
        // Starting from a fresh state drops the beams and the shot's values. The flag is read from
        // the old state, which still holds it, and sends a caster who has not let go since a
        // forced shot to WaitingForRelease.
        next.phase = s.release_required ? MageAttackPhase::WaitingForRelease : MageAttackPhase::Idle;
        state.set_if_different(next);
    }
}

}  // namespace zandrel_simulation

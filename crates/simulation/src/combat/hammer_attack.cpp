// Hammer attack rules and the two hammer systems: the attack's state machine and the tether of an
// embedded hammer.
#include "zandrel_simulation/combat/hammer_attack.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/core/numeric.hpp"
#include "zandrel_simulation/ticks.hpp"

namespace zandrel_simulation {

namespace {

using zandrel_content::derived::HammerCombatGeometry;
using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::combat::HammerAttackPhase;
using zandrel_world_data::combat::HammerAttackState;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::status::StatusEffectState;

// The unit direction of the weapon's aim angle, or nothing when the angle gives none.
std::optional<GazeDirection> aim_direction(float angle_radians) {
    // An infinite or NaN angle makes both results NaN, which the check below turns into nothing.
    const float c = std::cos(angle_radians);
    const float s = std::sin(angle_radians);
    if (!std::isfinite(c) || !std::isfinite(s) || (c == 0.0f && s == 0.0f)) return std::nullopt;
    const float length = std::sqrt(c * c + s * s);
    return GazeDirection{c / length, s / length};
}

bool usable(const GazeDirection& d) {
    return std::isfinite(d.x) && std::isfinite(d.y) && !(d.x == 0.0f && d.y == 0.0f);
}

// A missing status counts as no effect and a missing life state as alive, so characters without
// these components are not interrupted.
bool interrupted(const StatusEffectState* status, const CharacterLifeState* life) {
    if (status != nullptr && (status->knockdowned_ticks > 0 || status->stunned_ticks > 0)) return true;
    return life != nullptr && *life != CharacterLifeState::Alive;
}

// Works on a copy and returns the state for the next tick, making at most one phase change per
// call. The caller stores the result.
HammerAttackState advanced(const HammerAttackRules& rules, const HammerCombatGeometry& geometry,
                           HammerAttackState state, bool pressed, float aim_angle,
                           const zandrel_world_data::movement::WorldPosition& position) {
    switch (state.phase) {
        case HammerAttackPhase::Idle: {
            if (!pressed) return state;
            state.phase = HammerAttackPhase::Charging;
            // An unusable angle does not block the charge; the direction can still be filled in by
            // a later charging tick.
            state.direction = aim_direction(aim_angle).value_or(GazeDirection{});
            // The press tick itself adds no charge: a press followed by three held ticks gives a
            // charge of 3.
            state.phase_ticks = 0;
            state.charge_ticks = 0;
            return state;
        }
        case HammerAttackPhase::Charging: {
            // The direction follows the aim up to and including the release tick, then stays fixed
            // for the swing. A tick with an unusable angle keeps the previous direction.
            if (const auto aim = aim_direction(aim_angle)) state.direction = *aim;
            if (pressed) {
                // Holding past the maximum adds nothing and does not force a swing; the charge
                // waits at its cap until the button is released.
                state.phase_ticks =
                    std::min(engine::saturating_increment(state.phase_ticks), rules.maximum_charge_ticks);
                state.charge_ticks =
                    std::min(engine::saturating_increment(state.charge_ticks), rules.maximum_charge_ticks);
                return state;
            }
            // A charge that never had an aim has nowhere to swing.
            if (!usable(state.direction)) return HammerAttackState{};
            // charge_ticks is left as it is, because the landing radius below and the strike
            // damage are both computed from it.
            state.phase = HammerAttackPhase::Swing;
            state.phase_ticks = 0;
            return state;
        }
        case HammerAttackPhase::Swing: {
            // Entering the phase set the count to 0, so with swing_ticks at 5 four calls count 1
            // to 4 and the fifth lands the hammer.
            const std::uint32_t n = engine::saturating_increment(state.phase_ticks);
            if (n < rules.swing_ticks) {
                state.phase_ticks = n;
                return state;
            }
            // This must come before the division by length below, which a zero direction would
            // turn into NaN.
            if (!usable(state.direction)) return HammerAttackState{};
            const GazeDirection d = state.direction;
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            const float ux = d.x / length;
            const float uy = d.y / length;
            const float radius =
                geometry.attack_radius(rules.grip_progress(static_cast<float>(state.charge_ticks)));
            // The impact point is fixed in world space from where the wielder stands at landing.
            // Position (10, 0), socket offset (0, 1), radius 2 and direction (1, 0) give (12, 1).
            // Later movement does not shift it.
            state.impact_point.x = position.x + geometry.socket_offset.x + radius * ux;
            state.impact_point.y = position.y + geometry.socket_offset.y + radius * uy;
            // Embedded with a count of 0 marks the landing tick. apply_hammer_strike_damage looks
            // for exactly this pair, so it has to run before the next advance changes it.
            state.phase = HammerAttackPhase::Embedded;
            state.phase_ticks = 0;
            return state;
        }
        case HammerAttackPhase::Embedded: {
            const std::uint32_t n = engine::saturating_increment(state.phase_ticks);
            if (n < rules.embedded_ticks) {
                state.phase_ticks = n;
                return state;
            }
            state.phase = HammerAttackPhase::Recovery;
            state.phase_ticks = 0;
            return state;
        }
        case HammerAttackPhase::Recovery: {
            const std::uint32_t n = engine::saturating_increment(state.phase_ticks);
            if (n < rules.recovery_ticks) {
                state.phase_ticks = n;
                return state;
            }
            // A full reset also clears the charge, direction and impact point, so the next attack
            // starts from nothing.
            return HammerAttackState{};
        }
    }
    // Reached when the phase holds a value outside the listed ones; the attack is then reset.
    return HammerAttackState{};
}

}  // namespace

std::string to_string(const HammerAttackConfigError& error) { return std::string(error.text()); }

engine::Result<HammerAttackRules, HammerAttackConfigError> HammerAttackRules::from_design(
    std::uint32_t ticks_per_second, const zandrel_design::HammerDesign& design) {
    if (ticks_per_second == 0 || !design.is_valid()) return engine::Err(HammerAttackConfigError{});
    HammerAttackRules rules;
    // seconds_to_ticks yields at least one tick, so no phase has zero length and grip_progress has
    // a nonzero divisor.
    rules.maximum_charge_ticks = seconds_to_ticks(design.maximum_charge_seconds, ticks_per_second);
    rules.grip_reach_ticks = seconds_to_ticks(design.grip_reach_seconds, ticks_per_second);
    rules.swing_ticks = seconds_to_ticks(design.swing_seconds, ticks_per_second);
    rules.embedded_ticks = seconds_to_ticks(design.embedded_seconds, ticks_per_second);
    rules.recovery_ticks = seconds_to_ticks(design.recovery_seconds, ticks_per_second);
    return rules;
}

// Maps a charge to a share from 0 to 1 that stops growing at grip_reach_ticks: with a reach of 30,
// a charge of 15 gives 0.5 and a charge of 45 gives 1. Charge beyond the reach can still raise the
// damage, but not the radius.
float HammerAttackRules::grip_progress(float charge_ticks) const {
    const float grip = static_cast<float>(grip_reach_ticks);
    // A NaN charge from the drawing counts as none.
    const float charge = std::isnan(charge_ticks) ? 0.0f : std::max(charge_ticks, 0.0f);
    return std::min(charge, grip) / grip;
}

void advance_hammer_attacks(engine::Res<HammerAttackRules> rules,
                            engine::Res<zandrel_content::derived::HammerCombatGeometry> geometry,
                            HammerWielders characters) {
    for (auto [intent, aim, position, state, status, life] : characters) {
        // An interruption discards the attack in whatever phase it is, including a gathered charge
        // or an embedded hammer, which also ends the tether.
        if (interrupted(status, life)) {
            state.set_if_different(HammerAttackState{});
            continue;
        }
        state.set_if_different(
            advanced(*rules, *geometry, state.get(), intent.pressed, aim.angle_radians, position));
    }
}

// Treats the embedded hammer as an anchor: a wielder who has moved too far is pulled back onto a
// circle around the impact point. It should see the position after movement for the tick has been
// applied.
void constrain_embedded_hammer_reach(engine::Res<zandrel_content::derived::HammerCombatGeometry> geometry,
                                     TetheredHammerers characters) {
    const auto& g = *geometry;
    const float lx = g.attack_point.x - g.reach_limit.x;
    const float ly = g.attack_point.y - g.reach_limit.y;
    const float limit = std::sqrt(lx * lx + ly * ly);
    // Without a positive finite limit there is no circle to hold anyone to, so positions are left
    // alone.
    if (!std::isfinite(limit) || !(limit > 0.0f)) return;
    for (auto [state, position] : characters) {
        if (state.phase != HammerAttackPhase::Embedded) continue;
        // The distance is measured from the same socket point that the impact point was computed
        // from, not from the body's position.
        const float hand_x = position.get().x + g.socket_offset.x;
        const float hand_y = position.get().y + g.socket_offset.y;
        const float vx = hand_x - state.impact_point.x;
        const float vy = hand_y - state.impact_point.y;
        if (!std::isfinite(vx) || !std::isfinite(vy)) continue;
        const float squared = vx * vx + vy * vy;
        // Inside the circle the wielder moves freely. Passing this check also means the length
        // below is above zero, so the division is defined.
        if (!(squared > limit * limit)) continue;
        const float length = std::sqrt(squared);
        // Keeps the bearing from the impact point and shortens the distance to the limit, then
        // removes the socket offset to get back to a body position. With a limit of 2 and the hand
        // 5 to the right, the body moves 3 to the left.
        position->x = state.impact_point.x + limit * vx / length - g.socket_offset.x;
        position->y = state.impact_point.y + limit * vy / length - g.socket_offset.y;
    }
}

}  // namespace zandrel_simulation

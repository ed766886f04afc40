// Stamina, run and dash rules.
#include "zandrel_simulation/exertion.hpp"

#include <cmath>
#include <optional>

#include "engine/core/numeric.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_simulation/ticks.hpp"

namespace zandrel_simulation {

using zandrel_world_data::input::MovementIntent;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::mass::CharacterMass;
using zandrel_world_data::movement::DashState;
using zandrel_world_data::movement::MovementVelocity;
using zandrel_world_data::movement::RunState;
using zandrel_world_data::movement::StaminaState;
using zandrel_world_data::status::StatusEffectState;

namespace {

// The length of the candidate velocity must be strictly above this to count as moving, so a zero
// vector can neither start a dash nor set the run going by itself.
constexpr float kMovingThreshold = 1.1920929e-7f;

// A character without a life component counts as alive. Every state other than Alive counts as
// dead here, so someone confirming a death or being revived is still held still.
bool is_dead(const CharacterLifeState* life) { return life != nullptr && *life != CharacterLifeState::Alive; }

// Disarm and root are left out on purpose: they restrict less than a knockdown or stun, and the
// callers test them separately.
bool is_down(const StatusEffectState& status) {
    return status.knockdowned_ticks > 0 || status.stunned_ticks > 0;
}

// The walk (or run, while the run mode is on) velocity the movement intent asks for.
PlanarVector walking_velocity(const ExertionRules& rules, const MovementStep& step,
                              const MovementIntent& intent, const CharacterMass& mass, bool run_mode) {
    // The multiplier follows the run mode passed in, not whether the run is currently draining
    // stamina.
    const float multiplier = run_mode ? rules.run_speed_multiplier : 1.0f;
    return step.velocity({intent.x, intent.y}, mass.normal_speed_meters_per_second, multiplier);
}

// elapsed_seconds is left as it was, because the next dash start sets it back to zero.
void cancel_dash(DashState& dash) {
    dash.active = false;
    dash.invulnerable = false;
    dash.velocity = MovementVelocity{};
}

}  // namespace

engine::Result<ExertionRules, ExertionConfigError> ExertionRules::from_design(
    std::uint32_t ticks_per_second, const zandrel_design::LocomotionConfig& locomotion) {
    // The zero check has to come before the division by the tick rate below.
    if (ticks_per_second == 0 || !locomotion.is_valid()) return engine::Err(ExertionConfigError{});
    const float rate = static_cast<float>(ticks_per_second);
    ExertionRules rules;
    // Per-second design values are scaled by this once, so the tick functions only add and
    // multiply. At 50 ticks per second it is 0.02.
    rules.seconds_per_tick = 1.0f / rate;
    rules.default_max_stamina = locomotion.default_max_stamina;
    // This is a fraction of maximum stamina, while run_drain_per_tick is in plain stamina units.
    // With 10 percent per second at 50 ticks per second it becomes 0.1 * 0.02 = 0.002 of the
    // maximum each tick.
    rules.stamina_regeneration_per_tick =
        percent_to_fraction(locomotion.stamina_regeneration_percent_per_second) * rules.seconds_per_tick;
    rules.run_speed_multiplier = locomotion.run_speed_multiplier;
    rules.run_drain_per_tick = locomotion.run_drain_per_second * rules.seconds_per_tick;
    rules.dash_cost_fraction = percent_to_fraction(locomotion.dash_cost_percent);
    rules.dash_speed_multiplier = locomotion.dash_speed_multiplier;
    rules.dash_duration_seconds = locomotion.dash_duration_seconds;
    rules.dash_invulnerability_seconds = locomotion.dash_invulnerability_seconds;
    rules.knockdown_ticks = seconds_to_ticks(locomotion.knockdown_duration_seconds, ticks_per_second);
    rules.knockdown_damage_fraction = percent_to_fraction(locomotion.knockdown_damage_percent_max_hp);
    return rules;
}

// For each character this settles the run mode and any dash, sums regeneration and costs into one
// stamina change, applies it, and handles exhaustion last. The order matters: exhaustion must see
// whether this tick started a dash or kept a run going, and it overrides the velocity chosen
// before it. A dash started here is timed and ended by advance_dash.
void update_exertion(engine::Res<ExertionRules> rules_res, engine::Res<MovementStep> step_res,
                     engine::MessageWriter<DamageDealt> damage, ExertingCharacters characters) {
    const ExertionRules& rules = *rules_res;
    const MovementStep& step = *step_res;
    for (auto [entity, intent, mass, run_intent, dash_intent, health, velocity_out, stamina_out, run_out,
               dash_out, status_out, life, jump, portal] : characters) {
        // Work on copies and write back only what changed, so quiet characters cause no traffic.
        RunState run = run_out.get();
        DashState dash = dash_out.get();
        StaminaState stamina = stamina_out.get();
        StatusEffectState status = status_out.get();

        const bool dead = is_dead(life);
        const bool down = is_down(status);
        // Being blocked stops new run toggles and new dashes. Disarm alone still allows walking,
        // and a run mode that is already on keeps working.
        const bool blocked = down || status.disarmed_ticks > 0;
        // Variant index 0 is Idle for both phases.
        const bool busy = (jump != nullptr && jump->phase.index() != 0) ||
                          (portal != nullptr && portal->phase.index() != 0);
        // Being held stops movement and cancels a dash but leaves the run mode on, so the run
        // resumes once the hold ends.
        const bool held = status.rooted_ticks > 0 || busy;

        // Only the change from released to pressed flips the mode, so the previous input must be
        // read here before the next line overwrites it. The input is stored even while blocked, so
        // a button held through a stun does not toggle the run when the stun ends.
        if (run_intent.pressed && !run.input_pressed && !blocked && !dead) run.toggled = !run.toggled;
        run.input_pressed = run_intent.pressed;
        const bool new_dash_press = dash_intent.pressed && !dash.input_pressed;
        dash.input_pressed = dash_intent.pressed;

        // Regeneration is granted first and the costs are taken from the same sum. With a maximum
        // of 100, a rate of 0.002 and a dash costing a fraction of 0.25, the change is 0.2 - 25 =
        // -24.8.
        float change = rules.stamina_regeneration_per_tick * stamina.maximum;

        if (down || dead) {
            run.active = false;
            run.toggled = false;
            cancel_dash(dash);
        } else if (held) {
            cancel_dash(dash);
        }

        PlanarVector candidate;
        if (!down && !dead && !held) candidate = walking_velocity(rules, step, intent, mass, run.toggled);
        const bool moving =
            std::sqrt(candidate.x * candidate.x + candidate.y * candidate.y) > kMovingThreshold;

        bool dash_started = false;
        // A press during a dash is ignored, and without movement there is no direction to dash in.
        // Stamina is not compared with the cost here: if it cannot cover the cost, the exhaustion
        // step below cancels the dash again in the same tick.
        if (!blocked && new_dash_press && !dash.active && !dead && moving) {
            change = change - rules.dash_cost_fraction * stamina.maximum;
            dash.active = true;
            dash.elapsed_seconds = 0.0f;
            // The velocity is fixed at the start, so later steering does not bend the dash. The
            // candidate already contains the run multiplier: with 1.5 for running and 3 for
            // dashing, a running character dashes at 4.5 times normal speed.
            dash.velocity = MovementVelocity{rules.dash_speed_multiplier * candidate.x,
                                             rules.dash_speed_multiplier * candidate.y};
            dash_started = true;
        }

        // toggled is the mode the player chose, active says whether the run is costing stamina
        // now. Standing still clears active but keeps toggled.
        if (dead || down || !run.toggled) {
            run.active = false;
        } else if (moving) {
            run.active = true;
            change = change - rules.run_drain_per_tick;
        } else {
            // Standing with the run mode on: a dash under way keeps the run (and its drain) going.
            run.active = dash.active;
            if (run.active) change = change - rules.run_drain_per_tick;
        }

        MovementVelocity velocity = dash.active ? dash.velocity : MovementVelocity{candidate.x, candidate.y};

        // NaN-ignoring bounds keep a corrupt replicated value from leaving stamina outside 0..maximum.
        stamina.current = engine::nan_min(engine::nan_max(stamina.maximum, 0.0f),
                                          engine::nan_max(stamina.current + change, 0.0f));

        // Reaching zero only punishes exertion in this tick. A character resting at zero stamina
        // is not knocked down again.
        if (stamina.current <= 0.0f && (dash_started || run.active)) {
            stamina.current = 0.0f;
            run.toggled = false;
            run.active = false;
            cancel_dash(dash);
            // The knockdown is stored in the status, so is_down blocks this character from the
            // next pass on, for as long as the counter stays above zero.
            status.knockdowned_ticks = rules.knockdown_ticks;
            // The loss is sent as a message scaled by maximum health, and health itself is not
            // changed here.
            damage.write(DamageDealt{entity, std::nullopt, rules.knockdown_damage_fraction * health.maximum});
            velocity = MovementVelocity{};
        }

        velocity_out.set_if_different(velocity);
        stamina_out.set_if_different(stamina);
        run_out.set_if_different(run);
        dash_out.set_if_different(dash);
        status_out.set_if_different(status);
    }
}

// Moves each active dash forward by one step, updates its invulnerability window and, when it
// expires, hands the velocity back to walking. Starting a dash and paying for it happen in
// update_exertion.
void advance_dash(engine::Res<ExertionRules> rules_res, engine::Res<MovementStep> step_res,
                  DashingCharacters characters) {
    const ExertionRules& rules = *rules_res;
    const MovementStep& step = *step_res;
    for (auto [intent, mass, run, dash_out, velocity_out, status, life] : characters) {
        // The writable reference is taken only after this check, so characters without a dash are
        // not opened for writing.
        if (!dash_out.get().active) continue;
        DashState& dash = *dash_out;
        dash.elapsed_seconds = dash.elapsed_seconds + step.seconds_per_tick;
        // This centres the invulnerable window within the dash. A 0.5 second dash with 0.3 seconds
        // of invulnerability has a margin of 0.1, so the window runs from 0.1 inclusive to 0.4
        // exclusive.
        const float margin = (rules.dash_duration_seconds - rules.dash_invulnerability_seconds) * 0.5f;
        dash.invulnerable = margin <= dash.elapsed_seconds &&
                            dash.elapsed_seconds < rules.dash_invulnerability_seconds + margin;
        // The time was already advanced above, so a 0.5 second dash with steps of 0.125 seconds
        // ends on its fourth pass.
        if (!(dash.elapsed_seconds >= rules.dash_duration_seconds)) continue;

        dash.active = false;
        dash.invulnerable = false;
        dash.velocity = MovementVelocity{};
        // The velocity must be replaced on expiry, or the dash speed would linger. Disarm does not
        // count as stopped, since it does not prevent walking.
        const bool stopped =
            is_dead(life) || (status != nullptr && (is_down(*status) || status->rooted_ticks > 0));
        MovementVelocity next;
        if (!stopped) {
            const PlanarVector walk = walking_velocity(rules, step, intent, mass, run.toggled);
            next = MovementVelocity{walk.x, walk.y};
        }
        velocity_out.set_if_different(next);
    }
}

}  // namespace zandrel_simulation

// Gaze and weapon aim.
#include "zandrel_simulation/aim.hpp"

#include <cmath>

#include "engine/ecs/ecs.hpp"
#include "zandrel_simulation/ticks.hpp"

namespace zandrel_simulation {

using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::WeaponAimState;
using zandrel_world_data::combat::WeaponTurnDirection;
using zandrel_world_data::life::CharacterLifeState;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTau = 6.2831855f;

// Either component may be zero on its own; a pair fails when both are zero or when one is NaN or
// infinite.
bool finite_nonzero(float x, float y) {
    return std::isfinite(x) && std::isfinite(y) && !(x == 0.0f && y == 0.0f);
}

// A null pointer means there is no life state to consult, and such a character is treated as
// alive.
bool alive_or_unknown(const CharacterLifeState* life) {
    return life == nullptr || *life == CharacterLifeState::Alive;
}

// fmod into [0, 2π): the one reduction used for every stored angle.
float wrap_angle(float angle) {
    // fmod keeps the sign of its input, so a negative remainder needs one more turn: -0.5 becomes
    // about 5.78.
    float wrapped = std::fmod(angle, kTau);
    if (wrapped < 0.0f) wrapped = wrapped + kTau;
    return wrapped;
}

}  // namespace

engine::Result<WeaponAimRules, WeaponAimConfigError> WeaponAimRules::from_design(
    std::uint32_t ticks_per_second, const zandrel_design::WeaponAimConfig& config) {
    // The zero tick rate is refused here, before the conversions below use it.
    if (ticks_per_second == 0 || !config.is_valid()) return engine::Err(WeaponAimConfigError{});
    WeaponAimRules rules;
    for (const auto& [key, degrees_per_second] : config.character_degrees_per_second)
        rules.character_radians_per_tick.emplace(
            key, degrees_per_second_to_radians_per_tick(degrees_per_second, ticks_per_second));
    rules.default_radians_per_tick =
        degrees_per_second_to_radians_per_tick(config.default_degrees_per_second, ticks_per_second);
    return rules;
}

// A key without an entry of its own turns at the default rate, so a lookup does not fail.
float WeaponAimRules::radians_per_tick(std::string_view asset_key) const {
    const auto it = character_radians_per_tick.find(asset_key);
    return it == character_radians_per_tick.end() ? default_radians_per_tick : it->second;
}

void update_gaze_direction(GazeCharacters characters) {
    for (auto [intent, gaze, life, mage] : characters) {
        if (!alive_or_unknown(life)) continue;
        // The gaze stays put for the first gaze_lock_ticks of a cooldown: with a lock of 10, phase
        // ticks 0 to 9 skip the character and tick 10 lets it turn again.
        if (mage != nullptr && mage->phase == MageAttackPhase::Cooldown &&
            mage->phase_ticks < mage->gaze_lock_ticks)
            continue;
        if (!finite_nonzero(intent.x, intent.y)) continue;
        const float inverse = 1.0f / std::sqrt(intent.x * intent.x + intent.y * intent.y);
        // A length that under- or overflows in single precision gives no unit vector; keep the last gaze
        // rather than storing an infinite or zero one.
        if (!std::isfinite(inverse) || !(inverse > 0.0f)) continue;
        *gaze = GazeDirection{intent.x * inverse, intent.y * inverse};
    }
}

// Turns each weapon towards the gaze by at most one tick's rate. Without a movement intent the
// weapon stops where it is, even partway through a turn.
void update_weapon_aim(engine::Res<WeaponAimRules> rules, AimingCharacters characters) {
    for (auto [selected, intent, gaze, aim, life] : characters) {
        if (!alive_or_unknown(life)) continue;
        if (!finite_nonzero(intent.x, intent.y)) continue;
        if (!finite_nonzero(gaze.x, gaze.y)) continue;
        const WeaponAimState current = aim.get();
        if (!std::isfinite(current.angle_radians)) continue;

        const float target = std::atan2(gaze.y, gaze.x);
        // Shifting by π before the reduction and back afterwards gives the signed shorter way
        // round. From 6.0 to 0.2 the raw difference is -5.8, but this yields about +0.48, a short
        // counterclockwise turn across zero.
        float difference = std::fmod(target - current.angle_radians + kPi, kTau);
        if (difference < 0.0f) difference = difference + kTau;
        difference = difference - kPi;

        WeaponAimState next = current;
        float angle = target;
        if (std::fabs(difference) > 1.1920929e-7f) {
            // Exactly behind (within a hair) either way is as short: keep sweeping the way it last turned.
            if (std::fabs(std::fabs(difference) - kPi) > 1e-5f)
                next.last_turn_direction = difference >= 0.0f ? WeaponTurnDirection::CounterClockwise
                                                              : WeaponTurnDirection::Clockwise;
            const float rate = rules->radians_per_tick(selected.value);
            // A remainder within one step keeps the target itself as the angle, which prevents
            // overshoot and jitter. At a rate of 0.1, a difference of 0.25 takes two steps and
            // then lands exactly.
            if (std::fabs(difference) > rate + 1e-4f)
                angle = next.last_turn_direction == WeaponTurnDirection::CounterClockwise
                            ? current.angle_radians + rate
                            : current.angle_radians - rate;
        }
        // atan2 can return negative angles and a step can cross zero, so the result is reduced
        // before it is stored.
        next.angle_radians = wrap_angle(angle);
        *aim = next;
    }
}

}  // namespace zandrel_simulation

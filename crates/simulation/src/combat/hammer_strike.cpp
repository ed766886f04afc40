// Hammer strike rules and the strike damage system: the landing hammer's attack regions, turned along the
// attack direction, against the hurt regions of every living character.
#include "zandrel_simulation/combat/hammer_strike.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/numeric.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"
#include "zandrel_simulation/ticks.hpp"

namespace zandrel_simulation {

namespace {

using zandrel_world_data::combat::HammerAttackPhase;
using zandrel_world_data::combat::HammerAttackState;
using zandrel_world_data::life::CharacterLifeState;

// One float step above 1: the stun durations of all head regions must agree to within it.
constexpr float kStunDurationTolerance = 1.1920929e-7f;
// Below this squared length the hammer has no reach vector to turn by.
constexpr float kMinimumSquaredReach = 1.1920929e-7f;

struct Striker {
    engine::Entity entity;
    HammerAttackState state;
};

// Where the hammer lies once landed: turned so its reach vector runs along the attack direction, moved so
// that its attack point sits on the impact point. Nothing when direction or reach cannot be turned by.
std::optional<PoseTransform> landed_hammer_pose(
    const zandrel_content::derived::HammerCombatGeometry& geometry, const HammerAttackState& state) {
    const auto& dir = state.direction;
    if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || (dir.x == 0.0f && dir.y == 0.0f))
        return std::nullopt;
    const float rx = geometry.attack_point.x - geometry.grip_secondary.x;
    const float ry = geometry.attack_point.y - geometry.grip_secondary.y;
    if (!std::isfinite(rx) || !std::isfinite(ry) || !(rx * rx + ry * ry > kMinimumSquaredReach))
        return std::nullopt;

    // The bearing of the direction does not depend on its length, so no normalising (which could overflow
    // for a huge replicated direction) is needed.
    const float theta = std::atan2(dir.y, dir.x) - std::atan2(ry, rx);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    PoseTransform pose;
    pose.x_axis = {c, s};
    pose.y_axis = {-s, c};
    const glm::vec2 turned_attack_point{geometry.attack_point.x * c - geometry.attack_point.y * s,
                                        geometry.attack_point.x * s + geometry.attack_point.y * c};
    pose.translation = {state.impact_point.x - turned_attack_point.x,
                        state.impact_point.y - turned_attack_point.y};
    return pose;
}

}  // namespace

std::string to_string(const HammerStrikeConfigError& error) { return std::string(error.text()); }

engine::Result<HammerStrikeRules, HammerStrikeConfigError> HammerStrikeRules::from_design(
    std::uint32_t ticks_per_second, const zandrel_design::HammerDesign& hammer,
    const zandrel_design::HammerStrikeDesign& strike,
    const zandrel_content::derived::HammerCombatGeometry& geometry) {
    if (ticks_per_second == 0 || !strike.is_valid()) return engine::Err(HammerStrikeConfigError{});
    for (const auto& entry : strike.component_effects) {
        const bool is_region =
            std::any_of(geometry.attack_regions.begin(), geometry.attack_regions.end(),
                        [&](const auto& region) { return region.name == entry.component_name; });
        if (!is_region) return engine::Err(HammerStrikeConfigError{});
    }

    const float rate = static_cast<float>(ticks_per_second);
    HammerStrikeRules rules;
    rules.charge_step_ticks = seconds_to_ticks(strike.charge_step_seconds, ticks_per_second);
    // Unlike every other duration, a maximum charge that rounds to nothing stays nothing.
    const auto maximum_charge = engine::saturating_cast<std::uint32_t>(
        engine::round_half_away_from_zero(hammer.maximum_charge_seconds * rate));

    std::vector<float> stun_durations;
    for (const auto& entry : strike.component_effects) {
        const auto stun = std::find_if(entry.effects.begin(), entry.effects.end(),
                                       [](const auto& effect) { return effect.name_key == "STUNNED"; });
        if (stun == entry.effects.end()) continue;
        stun_durations.push_back(stun->duration_seconds);
        rules.stunning_components.push_back(entry.component_name);
    }
    for (const float duration : stun_durations) {
        if (!(std::fabs(duration - stun_durations.front()) <= kStunDurationTolerance))
            return engine::Err(HammerStrikeConfigError{});
    }
    rules.stun_ticks =
        stun_durations.empty() ? 1 : seconds_to_ticks(stun_durations.front(), ticks_per_second);

    rules.base_damage = strike.base_damage;
    rules.charge_damage_share_per_step = percent_to_fraction(strike.charge_damage_percent_per_step);
    rules.maximum_charge_steps = maximum_charge / rules.charge_step_ticks;
    return rules;
}

float HammerStrikeRules::damage_for_charge(std::uint32_t charge_ticks) const {
    // A hand-built rule set could carry a zero step; it counts as one tick per step.
    const std::uint32_t step = std::max<std::uint32_t>(charge_step_ticks, 1);
    const std::uint32_t steps = std::min(charge_ticks / step, maximum_charge_steps);
    return base_damage * (1.0f + static_cast<float>(steps) * charge_damage_share_per_step);
}

bool HammerStrikeRules::stuns(std::string_view component_name) const {
    return std::find(stunning_components.begin(), stunning_components.end(), component_name) !=
           stunning_components.end();
}

void apply_hammer_strike_damage(engine::Res<HammerStrikeRules> rules,
                                engine::Res<zandrel_content::derived::HammerCombatGeometry> geometry,
                                engine::Res<zandrel_content::derived::CharacterHurtGeometryCatalog> hurt,
                                HammerStrikers strikers, StrikeTargets targets,
                                engine::MessageWriter<DamageDealt> damage) {
    // Copies first: a stun dealt by one striker resets its victim's state, but a hammer that landed on this
    // same tick still strikes.
    std::vector<Striker> landed;
    for (auto [entity, state] : strikers) {
        if (state.phase == HammerAttackPhase::Embedded && state.phase_ticks == 0)
            landed.push_back({entity, state});
    }

    // The hammer's regions placed once per striker and each target's shapes once per striker, rather than
    // both again for every pair of region and shape.
    std::vector<PlacedComponent> regions;
    std::vector<PlacedComponent> shapes;
    for (const Striker& striker : landed) {
        const auto hammer_pose = landed_hammer_pose(*geometry, striker.state);
        if (!hammer_pose) continue;
        const float amount = rules->damage_for_charge(striker.state.charge_ticks);
        place_components(geometry->attack_regions, *hammer_pose, regions);

        for (auto [entity, selected, position, facing, status, life, attack] : targets) {
            if (life != nullptr && *life != CharacterLifeState::Alive) continue;
            const auto id = zandrel_world_data::identity::CharacterId::from_text(selected.value);
            if (!id) continue;
            const auto* entry = hurt->character(*id);
            if (entry == nullptr) continue;
            const PoseTransform pose =
                character_pose({position.x, position.y}, entry->authored_facing, facing);

            place_components(entry->shapes, pose, shapes);

            bool hit = false;
            bool stunned = false;
            for (std::size_t r = 0; r < regions.size(); ++r) {
                const bool touches = std::any_of(
                    shapes.begin(), shapes.end(),
                    [&](const PlacedComponent& shape) { return components_overlap(regions[r], shape); });
                if (!touches) continue;
                hit = true;
                if (rules->stuns(geometry->attack_regions[r].name)) {
                    stunned = true;
                    break;
                }
            }
            if (!hit) continue;

            damage.write(DamageDealt{entity, striker.entity, amount});
            if (stunned) {
                if (status.get().stunned_ticks < rules->stun_ticks) status->stunned_ticks = rules->stun_ticks;
                if (attack) attack.set_if_different(HammerAttackState{});
            }
        }
    }
}

}  // namespace zandrel_simulation

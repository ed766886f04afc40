// The rule resources built from the tuning document: per-tick values at 60 Hz and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/ecs/ecs.hpp"
#include "simulation_fixture.hpp"
#include "zandrel_simulation/aim.hpp"
#include "zandrel_simulation/exertion.hpp"
#include "zandrel_simulation/life.hpp"
#include "zandrel_simulation/movement.hpp"

namespace {

using namespace zandrel_simulation;
using sim_test::embedded;

const float kNan = std::numeric_limits<float>::quiet_NaN();

// Gives a successful build a text of its own, so a builder that accepts bad input fails the
// comparison with a readable message instead of having its missing error read.
template <class R>
std::string error_text(const R& result) {
    return result ? std::string("(built)") : std::string(result.error().text());
}

TEST(RuleBuilders, BuiltInTuningGivesTheseTickValues) {
    const auto& t = embedded().documents.tuning;
    const auto step = MovementStep::from_ticks_per_second(60);
    // An assertion rather than an expectation, here and after the other builders, because the
    // lines below dereference the result.
    ASSERT_TRUE(step);
    EXPECT_EQ(step->seconds_per_tick, 0.016666668f);

    const auto exertion = ExertionRules::from_design(60, t.locomotion);
    ASSERT_TRUE(exertion);
    EXPECT_EQ(exertion->stamina_regeneration_per_tick, 0.00041666672f) << "a share of the maximum per tick";
    // For a maximum of 100 the share comes to about 0.0417 points per tick, or 2.5 points per
    // second at 60 ticks.
    EXPECT_EQ(exertion->stamina_regeneration_per_tick * 100.0f, 0.041666672f);
    EXPECT_EQ(exertion->run_drain_per_tick, 0.13333334f);
    EXPECT_EQ(exertion->dash_cost_fraction, 0.17f);
    // Durations are held as whole ticks: 120 ticks at 60 Hz are 2 seconds, and the 240 and 480
    // ticks below are 4 and 8 seconds.
    EXPECT_EQ(exertion->knockdown_ticks, 120u);
    EXPECT_EQ(exertion->knockdown_damage_fraction, 0.05f);

    const auto life = CharacterLifeRules::from_design(60, t.health);
    ASSERT_TRUE(life);
    EXPECT_EQ(life->death_confirmation_ticks, 240u);
    EXPECT_EQ(life->revival_ticks, 480u);
    EXPECT_EQ(life->revival_health_fraction, 0.8f);
    EXPECT_EQ(life->respawn_health_fraction, 0.4f);
    EXPECT_EQ(life->spawn_respawn_radius_meters, 4.0f);
    EXPECT_EQ(life->death_confirmation_initial_radians_per_second, 144.0f * 0.017453292f);
    // The turning speed rises from 144 to 1440 degrees per second over the 4 seconds of
    // confirmation: 1296 / 4 = 324 degrees, or about 5.65 radians, per second squared. Both speeds
    // are converted before the subtraction because the comparison is exact.
    EXPECT_EQ(life->death_confirmation_radians_per_second_squared,
              (1440.0f * 0.017453292f - 144.0f * 0.017453292f) / 4.0f);

    const auto aim = WeaponAimRules::from_design(60, t.weapon_aim);
    ASSERT_TRUE(aim);
    EXPECT_EQ(aim->default_radians_per_tick, 0.017453292f) << "60 degrees per second is one degree per tick";
}

TEST(RuleBuilders, ZeroRateOrInvalidTableIsRefusedWithItsOwnText) {
    const auto& t = embedded().documents.tuning;
    auto locomotion = t.locomotion;
    // Invulnerability that outlasts the dash by 0.1 s makes the table invalid, although each value
    // is acceptable by itself.
    locomotion.dash_invulnerability_seconds = locomotion.dash_duration_seconds + 0.1f;
    auto health = t.health;
    health.revival_seconds = 0.0f;
    auto aim = t.weapon_aim;
    // One bad entry is enough to refuse the whole table, even though the default rate is still
    // valid.
    aim.character_degrees_per_second["hammerer"] = kNan;

    const std::string movement_text = "simulation tick rate must be greater than zero";
    const std::string exertion_text = "exertion configuration is invalid";
    const std::string life_text = "character life configuration is invalid";
    const std::string aim_text =
        "weapon aim speeds must be finite and positive and tick rate must be non-zero";

    EXPECT_EQ(error_text(MovementStep::from_ticks_per_second(0)), movement_text);
    EXPECT_EQ(MovementStep::from_ticks_per_second(0).error().debug(), "ZeroTickRate");
    // A zero tick rate and a bad table share one text per builder, so the text tells which rules
    // failed but not which of the two causes it was.
    EXPECT_EQ(error_text(ExertionRules::from_design(0, t.locomotion)), exertion_text);
    EXPECT_EQ(error_text(ExertionRules::from_design(60, locomotion)), exertion_text);
    EXPECT_EQ(error_text(CharacterLifeRules::from_design(0, t.health)), life_text);
    EXPECT_EQ(error_text(CharacterLifeRules::from_design(60, health)), life_text);
    EXPECT_EQ(error_text(WeaponAimRules::from_design(0, t.weapon_aim)), aim_text);
    EXPECT_EQ(error_text(WeaponAimRules::from_design(60, aim)), aim_text);
}

TEST(RuleBuilders, PerCharacterAimRateOverridesTheDefault) {
    auto config = embedded().documents.tuning.weapon_aim;
    config.character_degrees_per_second["hammerer"] = 120.0f;
    const auto rules = WeaponAimRules::from_design(60, config);
    ASSERT_TRUE(rules);
    // 120 degrees per second are 2 degrees, or about 0.0349 radians, per tick. The factors stand
    // in this order because another order could round to a different float.
    EXPECT_EQ(rules->radians_per_tick("hammerer"), 120.0f * 0.017453292f / 60.0f);
    EXPECT_EQ(rules->radians_per_tick("rogue"), rules->default_radians_per_tick);
}

// The share is the ticks divided by the 240 that a full confirmation takes, so 120 gives 0.5.
// Values outside the range are held at its ends.
TEST(ConfirmationProgress, IsTheFilledShareHeldWithinZeroAndOne) {
    const auto life = CharacterLifeRules::from_design(60, embedded().documents.tuning.health);
    ASSERT_TRUE(life);
    struct Case {
        float ticks;
        float share;
    };
    // NaN needs a rule of its own, since comparisons with it are false and a plain clamp may let
    // it through; it has to count as no progress.
    for (const Case& c : {Case{-5.0f, 0.0f}, Case{0.0f, 0.0f}, Case{120.0f, 0.5f}, Case{240.0f, 1.0f},
                          Case{1e9f, 1.0f}, Case{kNan, 0.0f}})
        EXPECT_EQ(life->confirmation_progress(c.ticks), c.share) << c.ticks;
}

TEST(MovementStep, DisplacementAndVelocityUseTheClampedDirection) {
    const MovementStep step{0.016666668f};
    struct Case {
        PlanarVector direction;
        PlanarVector clamped;
    };
    // Longer than 1 is scaled to unit length; shorter keeps its length (half a stick, half the speed);
    // a non-finite component gives no direction at all.
    const float inf = std::numeric_limits<float>::infinity();
    // (3, 4) has length 5 and becomes (0.6, 0.8). Infinity must be caught before the scaling,
    // because dividing it by its own infinite length would give NaN.
    for (const Case& c : {Case{{3.0f, 4.0f}, {0.6f, 0.8f}}, Case{{0.3f, 0.0f}, {0.3f, 0.0f}},
                          Case{{0.0f, -2.0f}, {0.0f, -1.0f}}, Case{{kNan, 1.0f}, {0.0f, 0.0f}},
                          Case{{inf, 0.0f}, {0.0f, 0.0f}}}) {
        EXPECT_EQ(clamped_direction(c.direction.x, c.direction.y), c.clamped) << c.direction.x;
        // For (3, 4) this is (0.6 * 2 * 1.5, 0.8 * 2 * 1.5) = (1.8, 2.4). Velocity takes two
        // factors and is per second; displacement below takes one and covers a single tick, about
        // (0.02, 0.027).
        EXPECT_EQ(step.velocity(c.direction, 2.0f, 1.5f),
                  (PlanarVector{c.clamped.x * 2.0f * 1.5f, c.clamped.y * 2.0f * 1.5f}));
        EXPECT_EQ(step.displacement(c.direction, 2.0f),
                  (PlanarVector{c.clamped.x * 2.0f * 0.016666668f, c.clamped.y * 2.0f * 0.016666668f}));
    }
}

}  // namespace

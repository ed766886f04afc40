// Stamina, run and dash through the real tick: the dash's timing and invulnerable window, its cost, and
// the exhaustion knockdown with its damage.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "simulation_fixture.hpp"

namespace {

using namespace sim_test::wd::movement;
using sim_test::Simulation;
using sim_test::wd::combat::CharacterHealth;
using sim_test::wd::input::DashIntent;
using sim_test::wd::input::MovementIntent;
using sim_test::wd::input::RunIntent;
using sim_test::wd::life::CharacterLifeState;
using sim_test::wd::status::StatusEffectState;

// Drives stamina, run and dash by writing intents and states onto one hammerer, ticking, and
// comparing the result with values worked out by hand. An intent stays set until a test changes
// it, so a press counts as held over the ticks that follow. The constants hold the step of 1/60 s
// and the stamina gained and spent in it: the expected value is the old one plus kRegen, less
// kDrain while running and less 17 on the tick a dash starts.
constexpr float kTick = 0.016666668f;
// 2.5 stamina a second: 2.5 / 60 = 0.041667.
constexpr float kRegen = 0.041666672f;  // per tick at 100 maximum stamina
// 8 stamina a second while running: 8 / 60 = 0.13333. Regeneration goes on meanwhile, so a running
// tick costs 0.0917 net.
constexpr float kDrain = 0.13333334f;

// The dash intent stays pressed for the whole test, so the walking ticks at the end also show that
// a held press does not start a second dash.
TEST(Dash, MovesAtDashSpeedFor61TicksAndIsInvulnerableOnTicks20To40) {
    Simulation sim;
    const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});  // walks at 3 m/s, dashes at 6
    sim.set(e, MovementIntent{1.0f, 0.0f});
    sim.set(e, DashIntent{true});
    std::string invulnerable_ticks;
    int dash_speed_ticks = 0;
    // Two ticks more than the dash lasts, so that one running too long would be counted.
    for (int tick = 1; tick <= 63; ++tick) {
        const float before = sim.get<WorldPosition>(e).x;
        sim.tick();
        const float moved = sim.get<WorldPosition>(e).x - before;
        // The limit lies halfway between a walking step of 0.05 m and a dashing step of 0.1 m, so
        // rounding in the position cannot tip the count.
        if (moved > 4.5f * kTick) ++dash_speed_ticks;
        if (sim.get<DashState>(e).invulnerable) invulnerable_ticks += std::to_string(tick) + " ";
        if (tick == 1) {
            // Full stamina still gains its regeneration before the cost is taken: 100.0417 - 17 =
            // 83.0417. Capping at 100 before the cost would give 83, which the tolerance rejects.
            EXPECT_NEAR(sim.get<StaminaState>(e).current, 100.0f + kRegen - 17.0f, 1e-4f);
        }
        if (tick == 61) {
            EXPECT_FALSE(sim.get<DashState>(e).active) << "ends on its 61st tick";
            EXPECT_EQ(sim.get<MovementVelocity>(e), (MovementVelocity{3.0f, 0.0f})) << "back to walking";
        }
    }
    EXPECT_EQ(dash_speed_ticks, 61);
    std::string expected;
    for (int tick = 20; tick <= 40; ++tick) expected += std::to_string(tick) + " ";
    // Comparing the whole list pins both ends of the window and any gap inside it, and a failure
    // prints the ticks that were seen.
    EXPECT_EQ(invulnerable_ticks, expected);
}

TEST(Dash, NeedsAFreshPressWhileMoving) {
    Simulation sim;
    const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
    sim.set(e, DashIntent{true});
    // This tick sees the press while the character stands still; it starts nothing, yet the press
    // is spent.
    sim.tick();
    EXPECT_FALSE(sim.get<DashState>(e).active);
    EXPECT_EQ(sim.get<StaminaState>(e).current, 100.0f) << "no cost for a dash that did not start";
    sim.set(e, MovementIntent{1.0f, 0.0f});
    sim.tick(2);
    EXPECT_FALSE(sim.get<DashState>(e).active) << "the held press was used up standing still";
    sim.set(e, DashIntent{false});
    // The release needs a tick of its own. Setting false and then true without a tick between them
    // would look like one unbroken press.
    sim.tick();
    sim.set(e, DashIntent{true});
    sim.tick();
    EXPECT_TRUE(sim.get<DashState>(e).active);
}

TEST(Dash, KeepsItsVelocityWhenTheStickIsReleasedAndRunningStillDrains) {
    Simulation sim;
    const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
    sim.set(e, MovementIntent{0.0f, 1.0f});
    sim.set(e, RunIntent{true});
    // Run mode is switched on a tick before the dash, so the dash starts from a running character.
    // RunIntent stays pressed from here on and must not switch the mode off again.
    sim.tick();
    ASSERT_TRUE(sim.get<RunState>(e).toggled);
    sim.set(e, DashIntent{true});
    sim.tick();
    // Dash factor 2, run factor 1.5 and walking speed 3 m/s give 9 m/s.
    EXPECT_EQ(sim.get<MovementVelocity>(e), (MovementVelocity{0.0f, 2.0f * 1.5f * 3.0f}))
        << "run and dash multiply";
    sim.set(e, MovementIntent{0.0f, 0.0f});
    // Read after the dash's cost was paid, so the next tick differs only by regeneration and the
    // running drain, 0.0917 less.
    const float stamina = sim.get<StaminaState>(e).current;
    sim.tick();
    EXPECT_EQ(sim.get<MovementVelocity>(e), (MovementVelocity{0.0f, 9.0f}));
    EXPECT_TRUE(sim.get<RunState>(e).active);
    EXPECT_NEAR(sim.get<StaminaState>(e).current, stamina + kRegen - kDrain, 1e-5f);
}

// Being empty is not enough: stamina has to run out through a dash or a run. The dash case goes 10
// + 0.0417 - 17, below zero; the run case 0.05 + 0.0417 - 0.1333 = -0.0417. Walking at 0 spends
// nothing, and 17.5 leaves 0.54 after the dash.
TEST(ExhaustionKnockdown, EmptyStaminaWhileDashingOrRunningKnocksDownAndHurts) {
    struct Case {
        const char* what;
        float stamina;
        bool run_mode;
        bool dash_press;
        bool knocked_down;
    };
    const Case cases[] = {
        {"dash with 10 stamina left", 10.0f, false, true, true},
        {"running into empty stamina", 0.05f, true, false, true},
        {"walking never exhausts", 0.0f, false, false, false},
        {"a dash that stamina covers", 17.5f, false, true, false},
    };
    for (const Case& c : cases) {
        Simulation sim;
        const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
        sim.set(e, StaminaState{c.stamina, 100.0f});
        // The first value is the run mode itself, so the running case needs no key press.
        sim.set(e, RunState{c.run_mode, false, false});
        sim.set(e, MovementIntent{1.0f, 0.0f});
        sim.set(e, DashIntent{c.dash_press});
        sim.tick();
        const auto& status = sim.get<StatusEffectState>(e);
        if (!c.knocked_down) {
            EXPECT_EQ(status.knockdowned_ticks, 0u) << c.what;
            EXPECT_EQ(sim.get<CharacterHealth>(e).current, 100.0f) << c.what;
            continue;
        }
        // 120 ticks are 2 s. The full count is still there after the tick that set it; the
        // countdown shows only from the next tick, as 119.
        EXPECT_EQ(status.knockdowned_ticks, 120u) << c.what;
        EXPECT_EQ(sim.get<CharacterHealth>(e).current, 95.0f)
            << c.what << ": 5 % of the maximum, the same tick";
        EXPECT_EQ(sim.get<StaminaState>(e).current, 0.0f) << c.what;
        EXPECT_EQ(sim.get<MovementVelocity>(e), (MovementVelocity{})) << c.what;
        // The knockdown stops the character within the same tick, before the held walking intent
        // can move it off the origin.
        EXPECT_EQ(sim.get<WorldPosition>(e), (WorldPosition{})) << c.what;
        EXPECT_FALSE(sim.get<DashState>(e).active) << c.what;
        EXPECT_FALSE(sim.get<RunState>(e).toggled) << c.what;
        sim.tick();
        EXPECT_EQ(sim.get<StatusEffectState>(e).knockdowned_ticks, 119u) << c.what;
        EXPECT_EQ(sim.get<MovementVelocity>(e), (MovementVelocity{})) << c.what << ": down, no walking";
    }
}

// Every case starts from 50 stamina with the stick pushed along +x, and the setup adds what holds
// the character. Run mode (toggled) and actual running (active) are checked apart, because only
// actual running drains stamina. The effects last 30 ticks, well beyond the single tick that is
// run.
TEST(Exertion, ConditionsThatHoldTheCharacter) {
    struct Case {
        const char* what;
        std::function<void(Simulation&, engine::Entity)> setup;
        MovementVelocity velocity;
        bool run_toggled;
        bool run_active;
        float stamina;  // starting from 50
    };
    const Case cases[] = {
        {"rooted with run mode on: no walking, no run, regeneration",
         [](Simulation& s, engine::Entity e) {
             // A root suspends running without clearing the mode, so toggled stays true while
             // active is false and nothing is drained.
             s.set(e, RunState{true, false, false});
             s.set(e, StatusEffectState{0, 0, 0, 0, 30});
         },
         {0.0f, 0.0f},
         true,
         false,
         50.0f + kRegen},
        {"run press while disarmed changes nothing",
         [](Simulation& s, engine::Entity e) {
             s.set(e, RunIntent{true});
             s.set(e, StatusEffectState{0, 0, 0, 30, 0});
         },
         {3.0f, 0.0f},
         false,
         false,
         50.0f + kRegen},
        {"disarmed keeps a run mode already on",
         [](Simulation& s, engine::Entity e) {
             s.set(e, RunState{true, false, false});
             // Without the disarm this press would switch the mode off; the test expects it to be
             // ignored and running to go on at 3 * 1.5 = 4.5 m/s.
             s.set(e, RunIntent{true});
             s.set(e, StatusEffectState{0, 0, 0, 30, 0});
         },
         {4.5f, 0.0f},
         true,
         true,
         50.0f + kRegen - kDrain},
        {"stunned turns the run mode off",
         [](Simulation& s, engine::Entity e) {
             // Unlike a root, a stun clears the mode itself, so the character will not run on by
             // itself when the stun ends.
             s.set(e, RunState{true, false, false});
             s.set(e, StatusEffectState{0, 30, 0, 0, 0});
         },
         {0.0f, 0.0f},
         false,
         false,
         50.0f + kRegen},
        {"silenced plays no part",
         [](Simulation& s, engine::Entity e) {
             s.set(e, RunState{true, false, false});
             s.set(e, StatusEffectState{0, 0, 30, 0, 0});
         },
         {4.5f, 0.0f},
         true,
         true,
         50.0f + kRegen - kDrain},
        {"dead: no movement, stamina still regenerates",
         [](Simulation& s, engine::Entity e) {
             s.set(e, RunState{true, false, false});
             // The dash press is there to show that a dead character starts no dash and pays no
             // cost; stamina only regenerates.
             s.set(e, DashIntent{true});
             s.set(e, CharacterLifeState::Dead);
         },
         {0.0f, 0.0f},
         false,
         false,
         50.0f + kRegen},
    };
    for (const Case& c : cases) {
        Simulation sim;
        const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
        sim.set(e, StaminaState{50.0f, 100.0f});
        sim.set(e, MovementIntent{1.0f, 0.0f});
        // Runs after the common values are set, so a case may override them.
        c.setup(sim, e);
        sim.tick();
        EXPECT_EQ(sim.get<MovementVelocity>(e), c.velocity) << c.what;
        EXPECT_EQ(sim.get<RunState>(e).toggled, c.run_toggled) << c.what;
        EXPECT_EQ(sim.get<RunState>(e).active, c.run_active) << c.what;
        EXPECT_FALSE(sim.get<DashState>(e).active) << c.what;
        EXPECT_NEAR(sim.get<StaminaState>(e).current, c.stamina, 1e-5f) << c.what;
    }
}

TEST(Exertion, StaminaStaysWithinZeroAndItsMaximumWhateverArrives) {
    struct Case {
        StaminaState given;
        float expected;
    };
    // The limits apply after regeneration: -3 + 0.0417 is still negative and ends at 0, where
    // limiting first would leave 0.0417. NaN becomes 0, and a negative maximum counts as 0, so 20
    // of -5 also ends at 0.
    for (const Case& c : {Case{{150.0f, 100.0f}, 100.0f}, Case{{std::nanf(""), 100.0f}, 0.0f},
                          Case{{20.0f, -5.0f}, 0.0f}, Case{{-3.0f, 100.0f}, 0.0f}}) {
        Simulation sim;
        const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
        sim.set(e, c.given);
        sim.tick();
        EXPECT_NEAR(sim.get<StaminaState>(e).current, c.expected, 1e-6f)
            << c.given.current << " of " << c.given.maximum;
    }
}

}  // namespace

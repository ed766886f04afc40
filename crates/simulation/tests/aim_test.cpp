// Gaze and weapon aim through the real tick: the gaze follows the stick at once, the weapon turns toward
// it at a bounded rate along the shorter way.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ecs/ecs.hpp"
#include "simulation_fixture.hpp"
#include "zandrel_simulation/aim.hpp"

namespace {

using namespace sim_test::wd::combat;
using sim_test::Simulation;
using sim_test::wd::input::GazeIntent;
using sim_test::wd::life::CharacterLifeState;
using zandrel_simulation::WeaponAimRules;

// Checks how the stored weapon angle and gaze direction answer to gaze input over whole simulation
// ticks. Tests write components onto a spawned character, run ticks and read the components back.
// The weapon tests share a scaffold that fixes the starting angle, last turn direction, gaze input
// and turn rate; the gaze tests start from (1, 0), so a kept gaze can be told from a changed one.
constexpr float kDegree = 0.017453292f;

struct Aimer {
    Simulation sim;
    engine::Entity e;
    // The components are set after the spawn, so they replace what the spawn gave the character.
    // The rate is in radians per tick, which lets expected angles be written as tick counts times
    // the rate.
    Aimer(float angle, WeaponTurnDirection last, GazeIntent gaze, float rate) {
        e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
        sim.set(e, WeaponAimState{angle, last});
        sim.set(e, gaze);
        sim.app.insert_resource(WeaponAimRules{{}, rate});
    }
    WeaponAimState aim() { return sim.get<WeaponAimState>(e); }
};

TEST(WeaponAim, TurnsAtItsRateAndLandsExactlyOnTheGaze) {
    // A gaze of (0, 1) lies at π/2, exactly 90 steps of one degree from the starting angle 0. The
    // turn to it is counter-clockwise, against the stored last direction, so that field has to
    // change too.
    Aimer a(0.0f, WeaponTurnDirection::Clockwise, {0.0f, 1.0f}, kDegree);
    a.sim.tick(89);
    EXPECT_NE(a.aim().angle_radians, std::atan2(1.0f, 0.0f)) << "one degree short after 89 ticks";
    EXPECT_NEAR(a.aim().angle_radians, 89.0f * kDegree, 1e-5f);
    EXPECT_EQ(a.aim().last_turn_direction, WeaponTurnDirection::CounterClockwise);
    a.sim.tick();
    // Compared exactly: the last step must take over the gaze's own angle, as a sum of 90 rounded
    // steps could miss it by a few bits.
    EXPECT_EQ(a.aim().angle_radians, std::atan2(1.0f, 0.0f)) << "the 90th tick lands on π/2";
    a.sim.tick(5);
    EXPECT_EQ(a.aim().angle_radians, std::atan2(1.0f, 0.0f)) << "then follows it exactly";
}

TEST(WeaponAim, ShorterWayWrapAndTheGazeBehind) {
    // Opposite the starting angle 0.1, where both ways round are equally long and the last turn
    // direction has to decide.
    const float behind = 0.1f + 3.1415927f;
    struct Case {
        const char* what;
        float angle;
        WeaponTurnDirection last;
        GazeIntent gaze;
        float rate;
        int ticks;
        float expected;
        WeaponTurnDirection turn;
    };
    // Angles are stored from 0 up to 2π: 0.1 − 0.5 becomes about 5.883, and 6.2 + 0.1 becomes
    // about 0.017. From 5.883 the gaze behind, at about 3.242, is nearer clockwise (2.64 against
    // 3.64). From 0.017 the gaze at 0.05 is less than one 0.1 step away, so the second tick lands
    // on it.
    const Case cases[] = {
        {"small clockwise turn snaps",
         0.1f,
         WeaponTurnDirection::CounterClockwise,
         {1.0f, 0.0f},
         0.5f,
         1,
         0.0f,
         WeaponTurnDirection::Clockwise},
        {"behind keeps sweeping clockwise and wraps below 0",
         0.1f,
         WeaponTurnDirection::Clockwise,
         {std::cos(behind), std::sin(behind)},
         0.5f,
         1,
         0.1f - 0.5f + 6.2831855f,
         WeaponTurnDirection::Clockwise},
        {"behind keeps sweeping counter-clockwise",
         0.1f,
         WeaponTurnDirection::CounterClockwise,
         {std::cos(behind), std::sin(behind)},
         0.5f,
         1,
         0.6f,
         WeaponTurnDirection::CounterClockwise},
        {"behind, then clockwise on the shorter way",
         0.1f,
         WeaponTurnDirection::Clockwise,
         {std::cos(behind), std::sin(behind)},
         0.5f,
         2,
         0.1f - 0.5f + 6.2831855f - 0.5f,
         WeaponTurnDirection::Clockwise},
        {"counter-clockwise across 2π is stored reduced",
         6.2f,
         WeaponTurnDirection::Clockwise,
         {std::cos(0.05f), std::sin(0.05f)},
         0.1f,
         1,
         6.2f + 0.1f - 6.2831855f,
         WeaponTurnDirection::CounterClockwise},
        {"and snaps onto the gaze next",
         6.2f,
         WeaponTurnDirection::Clockwise,
         {std::cos(0.05f), std::sin(0.05f)},
         0.1f,
         2,
         std::atan2(std::sin(0.05f), std::cos(0.05f)),
         WeaponTurnDirection::CounterClockwise},
    };
    for (const Case& c : cases) {
        Aimer a(c.angle, c.last, c.gaze, c.rate);
        a.sim.tick(c.ticks);
        EXPECT_NEAR(a.aim().angle_radians, c.expected, 2e-6f) << c.what;
        EXPECT_EQ(a.aim().last_turn_direction, c.turn) << c.what;
    }
}

TEST(WeaponAim, StopsWithoutGazeInputOrWhenDead) {
    {
        // Released stick: the weapon stops short of the gaze it was turning to.
        Aimer a(0.0f, WeaponTurnDirection::Clockwise, {0.0f, 1.0f}, kDegree);
        // Ten degrees into a turn of ninety, so a weapon that kept turning would show up in the
        // comparison.
        a.sim.tick(10);
        const WeaponAimState before = a.aim();
        a.sim.set(a.e, GazeIntent{0.0f, 0.0f});
        a.sim.tick(10);
        EXPECT_EQ(a.aim(), before);
    }
    {
        Aimer a(0.0f, WeaponTurnDirection::Clockwise, {0.0f, 1.0f}, kDegree);
        a.sim.set(a.e, CharacterLifeState::Dead);
        a.sim.tick(3);
        EXPECT_EQ(a.aim(), (WeaponAimState{0.0f, WeaponTurnDirection::Clockwise}));
        // The gaze input is still (0, 1) here, so an unchanged gaze shows that death holds the
        // gaze as well as the weapon.
        EXPECT_EQ(a.sim.get<GazeDirection>(a.e), (GazeDirection{}));
    }
}

TEST(GazeDirection, FollowsTheStickAsAUnitVectorUnlessHeld) {
    struct Case {
        const char* what;
        GazeIntent intent;
        GazeDirection expected;  // starting from (1, 0)
    };
    // In float, 1e-30 squared underflows to 0 and 3e38 squared overflows to infinity, so neither
    // leaves a usable length to divide by.
    const Case cases[] = {
        {"any length becomes unit", {0.0f, 2.0f}, {0.0f, 1.0f}},
        {"released stick keeps the last gaze", {0.0f, 0.0f}, {1.0f, 0.0f}},
        {"non-finite input is ignored", {std::nanf(""), 1.0f}, {1.0f, 0.0f}},
        {"a length that underflows is ignored", {1e-30f, 0.0f}, {1.0f, 0.0f}},
        {"a length that overflows is ignored", {3e38f, 3e38f}, {1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Simulation sim;
        const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
        sim.set(e, GazeDirection{1.0f, 0.0f});
        sim.set(e, c.intent);
        sim.tick();
        EXPECT_EQ(sim.get<GazeDirection>(e), c.expected) << c.what;
    }
}

TEST(GazeDirection, MageShotLocksTheGazeForItsLockTicks) {
    struct Case {
        std::uint32_t phase_ticks;
        GazeDirection expected;
    };
    // At 3 cooldown ticks the lock of 10 still holds the old gaze. At 10 it has run out, and the
    // input (0, -3) comes through at unit length.
    for (const Case& c : {Case{3, {1.0f, 0.0f}}, Case{10, {0.0f, -1.0f}}}) {
        Simulation sim;
        const auto e = sim.spawn("mage", 1, {0.0f, 0.0f});
        sim.set(e, GazeDirection{1.0f, 0.0f});
        MageAttackState mage;
        mage.phase = MageAttackPhase::Cooldown;
        mage.phase_ticks = c.phase_ticks;
        mage.gaze_lock_ticks = 10;
        sim.set(e, mage);
        sim.set(e, GazeIntent{0.0f, -3.0f});
        sim.tick();
        EXPECT_EQ(sim.get<GazeDirection>(e), c.expected) << "phase_ticks " << c.phase_ticks;
    }
}

}  // namespace

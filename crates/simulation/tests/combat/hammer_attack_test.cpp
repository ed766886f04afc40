// The hammer attack through the real tick: rules from the built-in design, the charge–swing–embed–recover
// timeline, where the hammer lands, what interrupts it, and the tether of an embedded hammer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "combat_fixture.hpp"
#include "zandrel_simulation/combat/hammer_attack.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/status.hpp"

namespace {

using namespace combat_test;
using zandrel_simulation::HammerAttackRules;
using zandrel_world_data::combat::HammerAttackPhase;
using zandrel_world_data::combat::HammerAttackState;
using zandrel_world_data::combat::WeaponAimState;
using zandrel_world_data::input::AttackIntent;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::status::StatusEffectState;

// Drives one hammerer through real ticks and checks the attack's timing, landing point,
// interruptions and tether, after two tests of the rules alone. The scene spawns the character and
// works the button; tests advance ticks, overwrite components between them and read the state
// back. A press starts the charge, the release starts the swing, and the end of the swing fixes
// the impact point from which the tether measures. Expected counts rest on 60 ticks per second,
// with the release tick as tick 0 of the swing.
constexpr float kPi = 3.1415927f;

HammerAttackRules built_in_rules() { return HammerAttackRules::from_design(kRate, design().hammer).value(); }

// One hammerer on the client's form of the tick, aiming along `aim_angle`.
struct HammerScene : CombatScene {
    engine::Entity hammerer;

    // Aim and position are parameters because the landing point depends on both. The remaining
    // components start at their defaults, with the character alive and the button up.
    explicit HammerScene(float aim_angle = 0.0f, WorldPosition at = {2.0f, -1.0f}) : CombatScene(true) {
        hammerer = app.world().spawn_with(AttackIntent{}, WeaponAimState{aim_angle}, at, HammerAttackState{},
                                          StatusEffectState{}, CharacterLifeState::Alive);
    }
    void press(bool pressed) { app.world().get_mut<AttackIntent>(hammerer)->pressed = pressed; }
    // Refers to the component inside the world, so call it again after ticks or inserts.
    // position() returns a copy instead, which later ticks leave alone and which can serve as a
    // "before" value.
    const HammerAttackState& state() { return *app.world().get<HammerAttackState>(hammerer); }
    WorldPosition position() { return *app.world().get<WorldPosition>(hammerer); }
    // Holds the button for `ticks` ticks, then lets go on the next.
    void charge_and_release(int ticks) {
        // Runs one tick more than asked: the last one sees the button up and enters the swing with
        // phase_ticks 0. Later counts in the tests start from there.
        press(true);
        run_ticks(app, ticks);
        press(false);
        run_ticks(app);
    }
};

TEST(HammerAttackRules, TimingsBecomeTicksOrTheBuildIsRefused) {
    const HammerAttackRules rules = built_in_rules();
    // In order: maximum charge, grip reach, swing, embedded and recovery. At 60 ticks per second,
    // 300 ticks are 5 seconds and 120 are 2.
    EXPECT_EQ(rules, (HammerAttackRules{300, 120, 69, 120, 60}));

    auto quick = design().hammer;
    // 0.001 s is 0.06 of a tick and would round to 0; a phase lasts at least one tick.
    quick.swing_seconds = 0.001f;
    EXPECT_EQ(HammerAttackRules::from_design(kRate, quick)->swing_ticks, 1u);

    auto broken = design().hammer;
    broken.grip_reach_seconds =
        broken.maximum_charge_seconds;  // the grip must reach full before the charge does
    // A tick rate of 0 and an impossible design are refused with the same text.
    for (const auto& [rate, hammer] : {std::pair{0u, design().hammer}, std::pair{kRate, broken}}) {
        const auto refused = HammerAttackRules::from_design(rate, hammer);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text(), "Hammer attack timings must be valid");
    }
}

TEST(HammerAttackRules, GripProgressIsTheShareOfTheGripReach) {
    const HammerAttackRules rules = built_in_rules();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The share is the charge over 120 ticks, held between 0 and 1: 90 / 120 = 0.75, and 300 / 120
    // = 2.5 becomes 1. Negative and NaN charges count as none. The fractions are exact in binary,
    // so plain equality works.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f},   {60.0f, 0.5f}, {90.0f, 0.75f}, {120.0f, 1.0f},
                                             {300.0f, 1.0f}, {-4.0f, 0.0f}, {nan, 0.0f}};
    for (const auto& [charge, share] : cases) EXPECT_EQ(rules.grip_progress(charge), share) << charge;
}

TEST(HammerAttack, FullAttackRunsSwingEmbeddedAndRecoveryThenReturnsToIdle) {
    HammerScene scene;
    scene.charge_and_release(10);
    ASSERT_EQ(scene.state().phase, HammerAttackPhase::Swing);
    EXPECT_EQ(scene.state().charge_ticks, 9u);  // the press tick itself gathers no charge

    struct Step {
        int ticks;
        HammerAttackPhase phase;
        std::uint32_t phase_ticks;
    };
    // Counted from the release tick: the swing lasts 69 ticks, embedded 120, recovery 60.
    for (const Step& step :
         {Step{68, HammerAttackPhase::Swing, 68}, Step{1, HammerAttackPhase::Embedded, 0},
          Step{119, HammerAttackPhase::Embedded, 119}, Step{1, HammerAttackPhase::Recovery, 0},
          Step{59, HammerAttackPhase::Recovery, 59}, Step{1, HammerAttackPhase::Idle, 0}}) {
        // The steps add up, 249 ticks in all. They come in pairs, one ending on the last tick of a
        // phase and the next crossing into the following phase, so a phase one tick too long or
        // too short fails.
        run_ticks(scene.app, step.ticks);
        EXPECT_EQ(scene.state().phase, step.phase);
        EXPECT_EQ(scene.state().phase_ticks, step.phase_ticks);
    }
    // The whole state is back at its defaults, including charge, direction and impact point, so
    // nothing carries over into the next attack.
    EXPECT_EQ(scene.state(), HammerAttackState{});
}

TEST(HammerAttack, ButtonHeldThroughRecoveryStartsTheNextChargeOnTheFollowingTick) {
    HammerScene scene;
    scene.charge_and_release(1);
    scene.press(true);
    // 69 + 120 + 60 = 249 ticks bring the attack back to idle. The held button does not start a
    // charge on that same tick, but on the one after.
    run_ticks(scene.app, 249);
    EXPECT_EQ(scene.state().phase, HammerAttackPhase::Idle);
    run_ticks(scene.app);
    EXPECT_EQ(scene.state().phase, HammerAttackPhase::Charging);
    EXPECT_EQ(scene.state().charge_ticks, 0u);
}

TEST(HammerAttack, ChargeStopsGrowingAtTheMaximumButKeepsCharging) {
    HammerScene scene;
    scene.press(true);
    // 400 ticks would give a charge of 399, as the press tick counts 0. Both counters stop at 300,
    // and full charge does not release the swing by itself.
    run_ticks(scene.app, 400);
    EXPECT_EQ(scene.state().phase, HammerAttackPhase::Charging);
    EXPECT_EQ(scene.state().charge_ticks, 300u);
    EXPECT_EQ(scene.state().phase_ticks, 300u);
}

TEST(HammerAttack, HammerLandsAtTheRadiusOfItsGripProgressAlongTheAim) {
    const auto& geometry = hammer_geometry();
    struct Case {
        int held_ticks;  // the press tick starts the charge at 0, so the charge is one less
        float aim;
        float share;
    };
    // 61 held ticks give a charge of 60 and 60 / 120 = 0.5 of the grip; 121 give 120 and the full
    // share. 350 go past the maximum charge and still give 1, so charging beyond the grip reach
    // moves the landing point no further.
    for (const Case& c :
         {Case{1, 0.0f, 0.0f}, Case{61, 0.0f, 0.5f}, Case{121, kPi / 2, 1.0f}, Case{350, kPi, 1.0f}}) {
        const WorldPosition start{2.0f, -1.0f};
        HammerScene scene(c.aim, start);
        scene.charge_and_release(c.held_ticks);
        run_ticks(scene.app, 69);
        ASSERT_EQ(scene.state().phase, HammerAttackPhase::Embedded);
        const float radius = geometry.attack_radius(c.share);
        // Rounded to float, the cosine and sine need not have a length of exactly 1, so the
        // expected direction is divided by its length.
        const float dx = std::cos(c.aim) /
                         std::sqrt(std::cos(c.aim) * std::cos(c.aim) + std::sin(c.aim) * std::sin(c.aim));
        const float dy = std::sin(c.aim) /
                         std::sqrt(std::cos(c.aim) * std::cos(c.aim) + std::sin(c.aim) * std::sin(c.aim));
        EXPECT_FLOAT_EQ(scene.state().impact_point.x, start.x + geometry.socket_offset.x + radius * dx)
            << c.held_ticks;
        EXPECT_FLOAT_EQ(scene.state().impact_point.y, start.y + geometry.socket_offset.y + radius * dy)
            << c.held_ticks;
    }
}

TEST(HammerAttack, ImpactUsesThePositionFromBeforeTheLandingTicksMovement) {
    HammerScene scene;
    scene.charge_and_release(1);
    // One tick before the end of the 69-tick swing, leaving the landing for the tick after the
    // move.
    run_ticks(scene.app, 68);
    // Moved between ticks: the landing tick sees this position, as the movement of that tick comes later.
    scene.app.world().get_mut<WorldPosition>(scene.hammerer)->x = 10.0f;
    run_ticks(scene.app);
    const auto& geometry = hammer_geometry();
    EXPECT_FLOAT_EQ(scene.state().impact_point.x,
                    10.0f + geometry.socket_offset.x + geometry.attack_radius(0.0f));
}

TEST(HammerAttack, ChargeFollowsTheAimAndIsDroppedWhenItNeverHadOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        HammerScene scene(0.0f);
        scene.press(true);
        run_ticks(scene.app, 5);
        // The direction is not fixed at the press: a new aim during the charge replaces it on the
        // next tick.
        scene.app.world().get_mut<WeaponAimState>(scene.hammerer)->angle_radians = kPi / 2;
        run_ticks(scene.app);
        // A tick without a usable aim keeps the last direction.
        scene.app.world().get_mut<WeaponAimState>(scene.hammerer)->angle_radians = nan;
        run_ticks(scene.app);
        // The cosine of π/2 as a float is not quite 0, hence the tolerance on x.
        EXPECT_NEAR(scene.state().direction.x, 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(scene.state().direction.y, 1.0f);
    }
    {
        // With no usable aim from the start there is no last direction to fall back on, so 20 held
        // ticks and a release leave the attack idle rather than swinging nowhere.
        HammerScene scene(nan);
        scene.charge_and_release(20);
        EXPECT_EQ(scene.state(), HammerAttackState{});
    }
}

TEST(HammerAttack, KnockdownStunAndDeathResetTheAttackOtherConditionsDoNot) {
    struct Case {
        StatusEffectState status;
        CharacterLifeState life;
        bool interrupts;
    };
    const Case cases[] = {
        {{.knockdowned_ticks = 5}, CharacterLifeState::Alive, true},
        {{.stunned_ticks = 5}, CharacterLifeState::Alive, true},
        {{}, CharacterLifeState::Dead, true},
        {{}, CharacterLifeState::Reviving, true},
        {{.silenced_ticks = 5, .disarmed_ticks = 5, .rooted_ticks = 5}, CharacterLifeState::Alive, false}};
    for (const auto& c : cases) {
        // Counts from the release tick: 0 runs no further tick and stays in the swing, 69 reaches
        // the tick on which the hammer has just embedded.
        for (const int after_release : {0, 69}) {  // while swinging, and while embedded
            HammerScene scene;
            scene.charge_and_release(30);
            run_ticks(scene.app, after_release);
            // Replaces the component between ticks. With 5 ticks left the condition is still
            // active on the next tick, whether timers count down before or after the attack.
            scene.app.world().insert(scene.hammerer, c.status);
            scene.app.world().insert(scene.hammerer, c.life);
            run_ticks(scene.app);
            // One more tick ends neither the swing nor the embedded phase by itself, so an idle
            // state here means an interruption.
            EXPECT_EQ(scene.state().phase == HammerAttackPhase::Idle, c.interrupts) << after_release;
        }
    }
}

// The hand is the position plus the socket offset; the tether holds it within the reach limit of the
// impact point while the hammer is embedded.
TEST(HammerTether, EmbeddedHammerPullsAStrayingHandBackOntoItsReachCircle) {
    const auto& g = hammer_geometry();
    // The reach is the distance between the geometry's attack point and its reach limit, the
    // longest the tether lets the hand stray from the impact point.
    const float limit =
        std::sqrt((g.attack_point.x - g.reach_limit.x) * (g.attack_point.x - g.reach_limit.x) +
                  (g.attack_point.y - g.reach_limit.y) * (g.attack_point.y - g.reach_limit.y));
    struct Case {
        float hand_distance;  // from the impact point, straight below it
        float expected;
    };
    // Inside the circle, exactly on it and 3 beyond. The tether shortens a distance that is too
    // long but never pushes the hand outward, so 0.5 stays 0.5.
    for (const Case& c : {Case{0.5f, 0.5f}, Case{limit, limit}, Case{limit + 3.0f, limit}}) {
        HammerScene scene;
        scene.charge_and_release(1);
        run_ticks(scene.app, 69);
        ASSERT_EQ(scene.state().phase, HammerAttackPhase::Embedded);
        // Copied before the next tick. The character is placed by subtracting the socket offset,
        // since it is the hand and not the position that must lie at the chosen distance.
        const auto impact = scene.state().impact_point;
        *scene.app.world().get_mut<WorldPosition>(scene.hammerer) =
            WorldPosition{impact.x - g.socket_offset.x, impact.y - c.hand_distance - g.socket_offset.y};
        run_ticks(scene.app);
        const WorldPosition p = scene.position();
        // The hand starts straight below the impact point and the pull runs along that line, so x
        // stays put and the correction shows in y alone.
        EXPECT_NEAR(p.x + g.socket_offset.x, impact.x, 1e-5f) << c.hand_distance;
        EXPECT_NEAR(impact.y - (p.y + g.socket_offset.y), c.expected, 1e-5f) << c.hand_distance;
    }
}

TEST(HammerTether, NoTetherOnceAStunFreesTheHammer) {
    HammerScene scene;
    scene.charge_and_release(1);
    run_ticks(scene.app, 69);
    scene.app.world().insert(scene.hammerer, StatusEffectState{.stunned_ticks = 10});
    *scene.app.world().get_mut<WorldPosition>(scene.hammerer) = WorldPosition{50.0f, 50.0f};
    // The stun has to reset the attack before the tether acts within the same tick; otherwise the
    // character would be dragged back from (50, 50) once more.
    run_ticks(scene.app);
    EXPECT_EQ(scene.state(), HammerAttackState{});
    EXPECT_EQ(scene.position(), (WorldPosition{50.0f, 50.0f}));
}

// States as they may arrive from the server: nothing crashes, and nothing unusable swings or tethers.
TEST(HammerAttack, ReplicatedNonsenseIsResetOrLeftAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        HammerAttackState state;
        bool pressed;
        HammerAttackPhase after;
    };
    // State fields in order: phase, direction, phase ticks, charge ticks, impact point. The swings
    // stand at 68, where the next tick would land them along an unusable direction. Counters at
    // UINT32_MAX would wrap to 0 if simply incremented, restarting the recovery instead of ending
    // it.
    const Case cases[] = {
        {"swing without direction",
         {HammerAttackPhase::Swing, {nan, 1.0f}, 68, 10, {}},
         false,
         HammerAttackPhase::Idle},
        {"swing along infinity",
         {HammerAttackPhase::Swing, {inf, 0.0f}, 68, 10, {}},
         false,
         HammerAttackPhase::Idle},
        {"endless recovery",
         {HammerAttackPhase::Recovery, {1.0f, 0.0f}, UINT32_MAX, 0, {}},
         false,
         HammerAttackPhase::Idle},
        {"endless charge",
         {HammerAttackPhase::Charging, {1.0f, 0.0f}, UINT32_MAX, UINT32_MAX, {}},
         true,
         HammerAttackPhase::Charging},
        {"embedded nowhere",
         {HammerAttackPhase::Embedded, {1.0f, 0.0f}, 5, 0, {nan, inf}},
         false,
         HammerAttackPhase::Embedded},
    };
    for (const Case& c : cases) {
        HammerScene scene;
        scene.app.world().insert(scene.hammerer, c.state);
        scene.press(c.pressed);
        const WorldPosition before = scene.position();
        run_ticks(scene.app);
        EXPECT_EQ(scene.state().phase, c.after) << c.what;
        // Holds for the endless charge as well, where the replicated 4294967295 has to come down
        // to the maximum of 300.
        EXPECT_LE(scene.state().charge_ticks, 300u) << c.what;
        // A pull toward an impact point of NaN and infinity would spoil the position for good, so
        // the tether must leave the character where it is while the phase stays embedded.
        EXPECT_EQ(scene.position(), before) << c.what;
    }
}

}  // namespace

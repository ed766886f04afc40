// The mage's eye beams on the client's form of the tick: rules from the built-in records, what a charge
// fires, forced releases and cooldowns, disarm and stun, mirrored eyes, and the visible part of a beam.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "combat_fixture.hpp"
#include "zandrel_simulation/combat/mage_attack.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/status.hpp"

namespace {

using namespace combat_test;
using zandrel_simulation::MageAttackRules;
using zandrel_simulation::visible_beam_segment;
using zandrel_world_data::combat::EyeBeamState;
using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::MageAttackState;
using zandrel_world_data::input::AttackIntent;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::status::StatusEffectState;

// Like its counterpart for the hammer, this expects valid records and takes the value without
// looking for an error.
MageAttackRules built_in_rules() {
    return MageAttackRules::from_design(kRate, design().mage, design().eye_beams).value();
}

TEST(MageAttackRules, BuiltInRecordsGiveTheirTickValues) {
    // Times are multiplied by 60 ticks a second: a minimum of one second gives 60, a maximum of
    // two gives 120, a forced release after four gives 240. Rates per second are divided by 60
    // instead, while the gaze lock is time per time and stays 0.1.
    const MageAttackRules rules = built_in_rules();
    EXPECT_EQ(rules.minimum_charge_ticks, 60u);
    EXPECT_EQ(rules.maximum_charge_ticks, 120u);
    EXPECT_EQ(rules.forced_release_ticks, 240u);
    EXPECT_EQ(rules.cooldown_ticks, 120u);
    EXPECT_EQ(rules.projectile_speed_meters_per_tick, 10.0f / 60.0f);
    EXPECT_EQ(rules.gaze_lock_ticks_per_charge_tick, 0.1f);
    // The length is the way the front covers during the gaze lock. A charge of 60 ticks locks for
    // 6 ticks at 1/6 metre each, which makes a beam of one metre.
    EXPECT_EQ(rules.projectile_length_meters_per_charge_tick, 10.0f * 0.1f / 60.0f);
    EXPECT_EQ(rules.range_meters_per_charge_tick, 10.0f / 60.0f);
    EXPECT_EQ(rules.damage_per_charge_tick, 10.0f / 60.0f);
    EXPECT_EQ(rules.laser_width_to_eye_width_ratio, 0.25f);
    // Progress is charge over the maximum of 120 ticks, so 60 gives one half. It is capped at one,
    // so a charge beyond the maximum can't push it further.
    for (const auto& [charge, progress] :
         {std::pair{0u, 0.0f}, std::pair{60u, 0.5f}, std::pair{120u, 1.0f}, std::pair{UINT32_MAX, 1.0f}})
        EXPECT_EQ(rules.charge_progress(charge), progress) << charge;
}

TEST(MageAttackRules, RefusesAZeroRateAnInvalidMageAndBrokenBeamRecords) {
    auto bad_mage = design().mage;
    bad_mage.laser_width_to_eye_width_ratio = 1.5f;
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas below convert to only as long as they
        // capture nothing.
        void (*breaks)(zandrel_design::MageEyeBeamsDesign&);
    };
    // Every row spoils one field of an otherwise valid record. Forced release equal to the maximum
    // is refused too, so it has to come strictly later, and a maximum of half a second falls below
    // the one second minimum.
    const Case broken_beams[] = {
        {"schema", [](auto& b) { b.schema_version = 2; }},
        {"name", [](auto& b) { b.name_key = "Eyebeams"; }},
        {"no minimum", [](auto& b) { b.minimum_charge_seconds = 0.0f; }},
        {"maximum below minimum", [](auto& b) { b.maximum_charge_seconds = 0.5f; }},
        {"forced release at the maximum",
         [](auto& b) { b.forced_release_seconds = b.maximum_charge_seconds; }},
        {"no cooldown", [](auto& b) { b.cooldown_seconds = 0.0f; }},
        {"endless speed",
         [](auto& b) { b.projectile_speed_meters_per_second = std::numeric_limits<float>::infinity(); }},
        {"no gaze lock", [](auto& b) { b.gaze_lock_seconds_per_charge_second = -1.0f; }},
        {"no range", [](auto& b) { b.range_meters_per_charge_second = 0.0f; }},
        {"NaN damage", [](auto& b) { b.damage_per_charge_second = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Case& c : broken_beams) {
        // A fresh copy for each row, otherwise the breaks would pile up and later rows would be
        // refused for an earlier reason.
        auto beams = design().eye_beams;
        c.breaks(beams);
        const auto refused = MageAttackRules::from_design(kRate, design().mage, beams);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().text(), "Mage eye-beam configuration is invalid");
    }
    // These two faults lie outside the beam record, in the tick rate and in the mage's own record,
    // so they can't be rows of the table above.
    EXPECT_FALSE(MageAttackRules::from_design(0, design().mage, design().eye_beams));
    EXPECT_FALSE(MageAttackRules::from_design(kRate, bad_mage, design().eye_beams));
}

// One mage at `at` looking along +x on the client's form of the tick.
struct MageScene : CombatScene {
    engine::Entity mage;

    explicit MageScene(WorldPosition at = {3.0f, 4.0f}, BodyFacing facing = BodyFacing::Authored)
        : CombatScene(true) {
        // The gaze has length 2 on purpose: a beam has to come out with a direction of length 1,
        // which the firing test compares exactly.
        mage = app.world().spawn_with(AttackIntent{}, GazeDirection{2.0f, 0.0f}, at, facing,
                                      MageAttackState{}, StatusEffectState{}, CharacterLifeState::Alive);
    }
    // Sets a held button and not a single press. The value stays through all following ticks until
    // a test changes it.
    void press(bool pressed) { app.world().get_mut<AttackIntent>(mage)->pressed = pressed; }
    const MageAttackState& state() { return *app.world().get<MageAttackState>(mage); }
    // The release is seen on one further tick, so this runs ticks + 1 in all and returns right
    // after the tick that fires or cancels.
    void hold_then_release(int ticks) {
        press(true);
        run_ticks(app, ticks);
        press(false);
        run_ticks(app);
    }
};

TEST(MageAttack, ReleaseFiresWhatTheChargeBuysOrNothingBelowTheMinimum) {
    struct Case {
        int held;
        bool fires;
        std::uint32_t charge;
        float range, length, damage;
        std::uint32_t gaze_lock;
    };
    // Each value is the charge times its rate: 90 ticks give 90 * 10 / 60 = 15 metres of range, a
    // length of 1.5 and a lock of 9 ticks. Holding for 200 ticks is past the maximum but short of
    // the forced release at 240, so it fires with a charge of 120.
    const Case cases[] = {{1, false, 0, 0, 0, 0, 0},
                          {59, false, 0, 0, 0, 0, 0},
                          {60, true, 60, 10.0f, 1.0f, 10.0f, 6},
                          {90, true, 90, 15.0f, 1.5f, 15.0f, 9},
                          {120, true, 120, 20.0f, 2.0f, 20.0f, 12},
                          {200, true, 120, 20.0f, 2.0f, 20.0f, 12}};
    for (const Case& c : cases) {
        MageScene scene;
        scene.hold_then_release(c.held);
        const MageAttackState& s = scene.state();
        if (!c.fires) {
            // A charge below the minimum leaves the default state, so it costs no cooldown and the
            // mage can start again.
            EXPECT_EQ(s, MageAttackState{}) << c.held;
            continue;
        }
        EXPECT_EQ(s.phase, MageAttackPhase::Cooldown) << c.held;
        // The firing tick itself is tick 0 of the cooldown. The flight and cooldown counts in the
        // other tests start from here.
        EXPECT_EQ(s.phase_ticks, 0u);
        EXPECT_EQ(s.charge_ticks, c.charge) << c.held;
        EXPECT_FLOAT_EQ(s.range_meters, c.range) << c.held;
        EXPECT_FLOAT_EQ(s.projectile_length_meters, c.length) << c.held;
        EXPECT_FLOAT_EQ(s.damage_per_beam, c.damage) << c.held;
        EXPECT_EQ(s.gaze_lock_ticks, c.gaze_lock) << c.held;
        EXPECT_FALSE(s.release_required);
        EXPECT_TRUE(s.left_beam.active && s.right_beam.active);
        EXPECT_EQ(s.left_beam.direction, (GazeDirection{1.0f, 0.0f}));
    }
}

TEST(MageAttack, HoldingTooLongFiresByItselfAndWaitsForTheRelease) {
    for (const bool let_go_during_cooldown : {false, true}) {
        MageScene scene;
        scene.press(true);
        // One tick short of the forced release at 240, so the next tick fires with the button
        // still down.
        run_ticks(scene.app, 239);
        EXPECT_EQ(scene.state().phase, MageAttackPhase::Charging);
        run_ticks(scene.app);
        ASSERT_EQ(scene.state().phase, MageAttackPhase::Cooldown);
        EXPECT_TRUE(scene.state().release_required);
        // The charge stopped growing at the maximum, so the extra 120 ticks of holding buy
        // nothing.
        EXPECT_EQ(scene.state().charge_ticks, 120u);

        if (let_go_during_cooldown) scene.press(false);
        // The cooldown lasts 120 ticks. These 119 leave it one short, and the following tick ends
        // it.
        run_ticks(scene.app, 119);
        EXPECT_EQ(scene.state().phase, MageAttackPhase::Cooldown);
        run_ticks(scene.app);
        // A button let go at some point in the cooldown already counts as the release. If it is
        // still down, the cooldown ends in a waiting phase and not in a new charge.
        EXPECT_EQ(scene.state().phase,
                  let_go_during_cooldown ? MageAttackPhase::Idle : MageAttackPhase::WaitingForRelease);
        if (let_go_during_cooldown) continue;
        // Waiting doesn't run out by itself in this time; the release below is what brings back
        // the default state.
        run_ticks(scene.app, 30);
        EXPECT_EQ(scene.state().phase, MageAttackPhase::WaitingForRelease);
        scene.press(false);
        run_ticks(scene.app);
        EXPECT_EQ(scene.state(), MageAttackState{});
    }
}

TEST(MageAttack, BeamsEndWhenTheirFrontPassesTheRangeAndTheCooldownEndsAfterIt) {
    struct Case {
        int held;
        // Range over speed: a charge of 60 reaches 10 metres at 1/6 metre per tick, so 60 ticks. A
        // full charge needs 120 ticks for 20 metres, exactly as long as the cooldown.
        int flight_ticks;  // after the firing tick
    };
    for (const Case& c : {Case{60, 60}, Case{120, 120}}) {
        MageScene scene;
        scene.hold_then_release(c.held);
        run_ticks(scene.app, c.flight_ticks - 1);
        EXPECT_TRUE(scene.state().left_beam.active) << c.held;
        run_ticks(scene.app);
        EXPECT_FALSE(scene.state().left_beam.active || scene.state().right_beam.active) << c.held;
        // For the short flight this makes 119 ticks since firing, one before the cooldown ends.
        // For the long flight the beam and the cooldown have ended on the same tick, so the mage
        // is expected to be idle already.
        run_ticks(scene.app, 120 - c.flight_ticks - 1);
        EXPECT_EQ(scene.state().phase,
                  c.flight_ticks < 120 ? MageAttackPhase::Cooldown : MageAttackPhase::Idle);
        run_ticks(scene.app);
        EXPECT_EQ(scene.state(), MageAttackState{}) << c.held;
    }
}

TEST(MageAttack, DisarmReleasesAChargeAndKeepsAnIdleMageFromCharging) {
    struct Case {
        const char* what;
        int held_before;  // ticks of charge before the disarm, 0 for an idle mage
        MageAttackPhase after;
        std::uint32_t charge;
    };
    // A disarm works like letting go: 80 ticks are above the minimum of 60 and fire, 20 are not
    // and are dropped. The charge stays at 80 because the tick of the disarm adds nothing to it.
    const Case cases[] = {{"enough charge fires", 80, MageAttackPhase::Cooldown, 80},
                          {"too little charge cancels", 20, MageAttackPhase::Idle, 0},
                          {"idle cannot start", 0, MageAttackPhase::Idle, 0}};
    for (const Case& c : cases) {
        MageScene scene;
        scene.press(true);
        run_ticks(scene.app, c.held_before);
        scene.app.world().insert(scene.mage, StatusEffectState{.disarmed_ticks = 10});
        run_ticks(scene.app);
        EXPECT_EQ(scene.state().phase, c.after) << c.what;
        EXPECT_EQ(scene.state().charge_ticks, c.charge) << c.what;
        if (c.after == MageAttackPhase::Cooldown) {
            // The button is still down here, yet no release is asked for. Only the beam that fires
            // from being held too long sets that flag in these tests.
            EXPECT_FALSE(scene.state().release_required) << c.what;
        }
    }
}

TEST(MageAttack, StunKnockdownOrDeathDropsChargeAndBeamsInFlight) {
    struct Case {
        StatusEffectState status;
        CharacterLifeState life;
    };
    // Any one of the three is enough by itself. The dead mage carries an empty status, so its
    // reset can't come from a stun.
    const Case cases[] = {{{.stunned_ticks = 3}, CharacterLifeState::Alive},
                          {{.knockdowned_ticks = 3}, CharacterLifeState::Alive},
                          {{}, CharacterLifeState::Dead}};
    for (const Case& c : cases) {
        for (const bool in_flight : {false, true}) {
            MageScene scene;
            if (in_flight) {
                // A charge of 100 flies for about 100 ticks, so ten ticks later both beams are
                // still on their way when the status strikes.
                scene.hold_then_release(100);
                run_ticks(scene.app, 10);
            } else {
                scene.press(true);
                run_ticks(scene.app, 100);
            }
            scene.app.world().insert(scene.mage, c.status);
            scene.app.world().insert(scene.mage, c.life);
            run_ticks(scene.app);
            // The whole state goes back to its default, the running cooldown included, and the
            // held button doesn't start a new charge on the same tick.
            EXPECT_EQ(scene.state(), MageAttackState{}) << in_flight;
        }
    }
    // Silence and roots do not hold the eyes back.
    MageScene scene;
    // Both effects last 500 ticks and so cover the whole hold and the release, not just its
    // beginning.
    scene.app.world().insert(scene.mage, StatusEffectState{.silenced_ticks = 500, .rooted_ticks = 500});
    scene.hold_then_release(60);
    EXPECT_EQ(scene.state().phase, MageAttackPhase::Cooldown);
}

TEST(MageAttack, ShotWithoutAUsableGazeIsDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // None of these can be scaled to length 1: the zero vector has no direction, and NaN or
    // infinity would carry over into the beam.
    for (const GazeDirection gaze :
         {GazeDirection{0.0f, 0.0f}, GazeDirection{nan, 1.0f}, GazeDirection{inf, 0.0f}}) {
        MageScene scene;
        *scene.app.world().get_mut<GazeDirection>(scene.mage) = gaze;
        // The charge of 100 is well above the minimum, so only the gaze can be what stops the
        // shot. The dropped shot leaves no cooldown behind either.
        scene.hold_then_release(100);
        EXPECT_EQ(scene.state(), MageAttackState{});
    }
}

TEST(MageAttack, EyesAreMirroredWhenTheBodyFacesAwayFromTheDrawing) {
    const auto& eyes = mage_eyes();
    // The signs below hold only for eyes drawn facing right. If the art were drawn facing left,
    // Right would be the mirrored side, so the test stops here.
    ASSERT_EQ(eyes.authored_facing, zandrel_content::manifest::AuthoredFacing::right);
    const WorldPosition at{3.0f, 4.0f};
    for (const auto& [facing, sign] :
         {std::pair{BodyFacing::Authored, 1.0f}, std::pair{BodyFacing::Right, 1.0f},
          std::pair{BodyFacing::Left, -1.0f}}) {
        MageScene scene(at, facing);
        scene.hold_then_release(60);
        const MageAttackState& s = scene.state();
        // Mirroring flips the eye's x offset around the body's position and leaves y alone. The
        // left beam keeps coming from the left eye; the two don't swap.
        EXPECT_FLOAT_EQ(s.left_beam.origin.x, at.x + sign * eyes.left_eye.center.x);
        EXPECT_FLOAT_EQ(s.left_beam.origin.y, at.y + eyes.left_eye.center.y);
        EXPECT_FLOAT_EQ(s.right_beam.origin.x, at.x + sign * eyes.right_eye.center.x);
        EXPECT_FLOAT_EQ(s.right_beam.width, eyes.right_eye.width * 0.25f);
    }
}

TEST(VisibleBeamSegment, BeamGrowsFromTheEyeThenTravelsAtItsLengthUntilItPassesTheRange) {
    const MageAttackRules rules = built_in_rules();
    MageAttackState state{};
    state.phase = MageAttackPhase::Cooldown;
    state.range_meters = 20.0f;
    state.projectile_length_meters = 2.0f;
    // The direction has length 3 and points down. Distances must be measured along the unit
    // vector, so x stays at 1 and y falls by metres travelled and not by three times that.
    const EyeBeamState beam{{1.0f, 2.0f}, {0.0f, -3.0f}, 0.025f, true};
    const float step = rules.projectile_speed_meters_per_tick;
    struct Case {
        std::uint32_t phase_ticks;
        std::optional<std::pair<float, float>> along;  // tail and front distance from the origin
    };
    // The tail is the front minus the length of 2 metres, but never behind the eye. At tick 12 the
    // front is at 2 metres and the tail still at 0, at tick 60 they are at 10 and 8. At tick 120
    // the front reaches the range of 20 and is still shown, one tick later nothing is.
    const Case cases[] = {{0, std::nullopt},
                          {1, std::pair{0.0f, step}},
                          {12, std::pair{0.0f, 12 * step}},
                          {60, std::pair{60 * step - 2.0f, 60 * step}},
                          {120, std::pair{120 * step - 2.0f, 120 * step}},
                          {121, std::nullopt}};
    for (const Case& c : cases) {
        state.phase_ticks = c.phase_ticks;
        const auto segment = visible_beam_segment(rules, state, beam);
        // Compares presence first, which makes it sound to read the expected distances once a
        // segment exists.
        ASSERT_EQ(segment.has_value(), c.along.has_value()) << c.phase_ticks;
        if (!segment) continue;
        EXPECT_FLOAT_EQ(segment->start.x, 1.0f);
        EXPECT_FLOAT_EQ(segment->start.y, 2.0f - c.along->first) << c.phase_ticks;
        EXPECT_FLOAT_EQ(segment->end.y, 2.0f - c.along->second) << c.phase_ticks;
    }
}

TEST(VisibleBeamSegment, NothingShowsOfAnInactiveThinOrDirectionlessBeamOrOutsideTheCooldown) {
    const MageAttackRules rules = built_in_rules();
    MageAttackState flying{};
    flying.phase = MageAttackPhase::Cooldown;
    flying.phase_ticks = 10;
    flying.range_meters = 20.0f;
    flying.projectile_length_meters = 2.0f;
    const EyeBeamState beam{{0.0f, 0.0f}, {1.0f, 0.0f}, 0.025f, true};
    // The unchanged beam must be visible first. Every variant below differs from it in one value,
    // so each missing segment has a single cause.
    ASSERT_TRUE(visible_beam_segment(rules, flying, beam));

    MageAttackState waiting = flying;
    waiting.phase = MageAttackPhase::WaitingForRelease;
    MageAttackState no_range = flying;
    // Comparisons with NaN are false, so a bare check for the front being past the range would
    // keep such a beam on screen.
    no_range.range_meters = std::numeric_limits<float>::quiet_NaN();
    EyeBeamState inactive = beam;
    inactive.active = false;
    EyeBeamState thin = beam;
    thin.width = 0.0f;
    EyeBeamState pointless = beam;
    pointless.direction = {0.0f, 0.0f};
    EyeBeamState endless = beam;
    // An infinite direction isn't zero, so a check for zero length alone would let it through;
    // scaling it would give NaN coordinates.
    endless.direction = {std::numeric_limits<float>::infinity(), 0.0f};
    EXPECT_FALSE(visible_beam_segment(rules, waiting, beam));
    EXPECT_FALSE(visible_beam_segment(rules, no_range, beam));
    for (const EyeBeamState& b : {inactive, thin, pointless, endless})
        EXPECT_FALSE(visible_beam_segment(rules, flying, b));
}

}  // namespace

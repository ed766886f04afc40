// The hammer's poses: held, charged, swung, embedded and recovered, between ticks, and what the system
// writes of them (transform, part visibility, material bending).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/ecs/ecs.hpp"
#include "pose_support.hpp"
#include "zandrel_client/hammer/hammer_pose.hpp"
#include "zandrel_client/tessary/character_visual.hpp"

namespace {

using namespace pose_test;
using namespace zandrel_client::hammer;
using zandrel_world_data::combat::HammerAttackPhase;
using zandrel_world_data::combat::HammerAttackState;
using zandrel_world_data::combat::WeaponAimState;
using zandrel_world_data::combat::WeaponTurnDirection;

// Drives pose_hammer with hand-made rules, visual, owner, frame and current transform, and
// compares both the returned pose and the HammerPresentationState it updates. That state is the
// memory between frames: the last phase, the anchor, the embedded facing and the recovery's start.
// A test that reuses one state therefore depends on the order of its calls, while a fresh state
// stands for a hammer not seen before. The two system tests at the end run apply_hammer_pose in a
// real world instead, and read back transforms, visibilities and materials.
constexpr float kPi = std::numbers::pi_v<float>;

// glm takes w first. The half angle is what makes q * v turn by the full a: a = π gives {0, 0, 0,
// 1}, half a turn about z.
glm::quat rot_z(float a) { return {std::cos(a / 2), 0.0f, 0.0f, std::sin(a / 2)}; }
glm::vec3 apply(const glm::quat& q, glm::vec2 p) { return q * glm::vec3{p, 0.0f}; }
// Reads the turn about z from where the x axis ends up. A tilt about x applied before the turn
// leaves that axis alone, so rot_z(1) times such a tilt still reads 1. The result stays within −π
// to π, so differences of yaws go through wrapped before they are compared.
float yaw(const glm::quat& q) {
    const glm::vec3 x = q * glm::vec3{1.0f, 0.0f, 0.0f};
    return std::atan2(x.y, x.x);
}
// The nearest whole number of turns is taken off, so 3π/2 becomes −π/2 and yaws a full turn apart
// differ by about zero.
float wrapped(float a) { return std::remainder(a, 2.0f * kPi); }

// The embedded design's rules at 60 ticks per second.
const HammerPresentationRules& builtin() {
    // Loaded once, on first use, and shared by the tests as const; a test that needs another phase
    // length changes its own copy.
    static const HammerPresentationRules rules = [] {
        const auto documents = zandrel_subzandrel::GameDocuments::load_embedded().value();
        return *HammerPresentationRules::from_design(documents.design.hammer, 60,
                                                     embedded_rules().hammer_attack);
    }();
    return rules;
}

// The attack point straight up the handle, the secondary grip half-way: the held hammer's hand offset is
// easy to read off, and a forgotten turn of A shows.
HammerVisual fixture_visual() {
    HammerVisual v;
    // The socket, which the expected translations are measured from. Its z equals resting_layer,
    // so the resting pose and the fallback to the rest transform agree in depth, and the 0.3 turn
    // tells the fallback apart from a pose turned to the aim.
    v.rest_transform.translation = {0.1f, 0.3f, -0.05f};
    v.rest_transform.rotation = rot_z(0.3f);
    v.attack_point = {0.0f, 1.0f};
    v.secondary_grip = {0.0f, 0.5f};
    // Off the origin on both axes, so that a conversion from world to parent coordinates that
    // forgets the pivot misses by 0.2 and 0.5.
    v.character_pivot = {0.2f, 0.5f};
    v.resting_layer = -0.05f;
    v.attacking_layer = 0.05f;
    return v;
}

HammerOwner owner(HammerAttackPhase phase, glm::vec2 direction = {1.0f, 0.0f}, std::uint32_t phase_ticks = 0,
                  std::uint32_t charge_ticks = 0) {
    // The aim and the impact point keep their defaults; tests that depend on them set them
    // afterwards. The translation is away from the origin so that the recorded anchor and the
    // impact conversion have something to show.
    HammerOwner o;
    o.attack.phase = phase;
    o.attack.direction = {direction.x, direction.y};
    o.attack.phase_ticks = phase_ticks;
    o.attack.charge_ticks = charge_ticks;
    o.translation = {2.0f, 3.0f, 0.7f};
    return o;
}

HammerFrame frame_at(float alpha, float max_turn = kPi / 6) {
    // The same floor that hammer_frame gives snap_turn when no time has passed, so a hand-made
    // frame with max_turn 0 still has a positive snap angle.
    return {alpha, max_turn, std::max(max_turn, 1e-5f)};
}

TEST(HammerPose, BuiltInRulesAndFrameQuantities) {
    // The tick counts are seconds times 60: 300 is 5 s, 69 is 1.15 s and 9 is 0.15 s. Later cases
    // have these numbers built into their ticks and expected scales, so a change in the design
    // shows up here first.
    const HammerPresentationRules& r = builtin();
    EXPECT_EQ(r.attack.maximum_charge_ticks, 300u);
    EXPECT_EQ(r.attack.grip_reach_ticks, 120u);
    EXPECT_EQ(r.attack.swing_ticks, 69u);
    EXPECT_EQ(r.attack.embedded_ticks, 120u);
    EXPECT_EQ(r.attack.recovery_ticks, 60u);
    EXPECT_EQ(r.turn_ticks, 9u);
    EXPECT_FLOAT_EQ(r.scale_at_full_reach, 0.8f);
    EXPECT_FLOAT_EQ(r.scale_at_full_charge, 0.5f);
    EXPECT_FLOAT_EQ(r.maximum_inward_pull_ratio, 0.05f);

    struct Case {
        engine::Duration overstep;
        engine::Duration delta;
        float alpha, max_turn, snap_turn;
    };
    // Alpha is the overstep divided by the timestep: 8.33 ms of 16.67 ms is 0.5, and 25 ms would
    // be 1.5. The turn limit fits 4π per second, so 10 ms allows 0.04π, while a whole second is
    // cut to π/6. With no time passed the limit is zero but the snap angle keeps its floor.
    const Case cases[] = {
        {engine::Duration{8'333'333}, std::chrono::milliseconds(10), 0.5f, 0.04f * kPi, 0.04f * kPi},
        {engine::Duration{25'000'000}, std::chrono::seconds(1), 1.0f, kPi / 6, kPi / 6},  // alpha clamped
        {engine::Duration{0}, engine::Duration{0}, 0.0f, 0.0f, 0.00001f},
    };
    for (const Case& c : cases) {
        engine::FixedTime fixed;
        ASSERT_TRUE(fixed.set_timestep(engine::Duration{16'666'667}));
        fixed.accumulate(c.overstep);
        engine::VirtualTime virtual_time;
        // Raised above the longest delta in the table, so that the one-second step reaches
        // hammer_frame whole and the cap seen there is its own and not the clock's.
        virtual_time.set_max_delta(std::chrono::seconds(2));
        virtual_time.advance_with(c.delta);
        const HammerFrame f = hammer_frame(fixed, virtual_time);
        EXPECT_NEAR(f.alpha, c.alpha, 1e-6f) << c.overstep.count();
        EXPECT_NEAR(f.max_turn, c.max_turn, 1e-6f) << c.delta.count();
        EXPECT_NEAR(f.snap_turn, c.snap_turn, 1e-7f) << c.delta.count();
    }
}

TEST(HammerPose, HeldAndChargingPosesShrinkAndPullTheHammerIn) {
    struct Case {
        const char* name;
        HammerOwner owner;
        float alpha;
        glm::vec2 pointing;  // where the attack point lies from the primary grip
        glm::vec2 offset;    // translation minus the socket
        float scale;
    };
    // An idle hammer takes its direction from the aim and points the opposite way: aim up puts the
    // head at (0, −1).
    HammerOwner aimed_up = owner(HammerAttackPhase::Idle);
    aimed_up.aim.angle_radians = kPi / 2;
    // With the hammer along −x, the hand at g·B lies g·s·0.5 to the left of the grip: the translation
    // moves right by that, and forward (+x) by the pull k·|A − B|.
    const Case cases[] = {
        {"idle, aim 0", owner(HammerAttackPhase::Idle, {0.0f, 0.0f}), 0.0f, {-1, 0}, {0, 0}, 1.0f},
        {"idle, aim up", aimed_up, 0.0f, {0, -1}, {0, 0}, 1.0f},
        {"charging from nothing",
         owner(HammerAttackPhase::Charging, {3, 0}, 0, 0),
         0.0f,
         {-1, 0},
         {0, 0},
         1.0f},
        {"charging at the grip reach",
         owner(HammerAttackPhase::Charging, {1, 0}, 0, 119),
         1.0f,
         {-1, 0},
         {0.4f, 0},
         0.8f},
        {"charging at the maximum",
         owner(HammerAttackPhase::Charging, {1, 0}, 0, 300),
         0.0f,
         {-1, 0},
         {0.25f + 0.025f, 0},
         0.5f},
        {"half-way to the maximum",
         owner(HammerAttackPhase::Charging, {1, 0}, 0, 210),
         0.0f,
         {-1, 0},
         {0.65f * 0.5f + 0.0125f, 0},
         0.65f},
    };
    const HammerVisual v = fixture_visual();
    for (const Case& c : cases) {
        HammerPresentationState state;
        // A leftover recovery, which a held or charging pose has to drop; otherwise the next
        // recovery could start from an old pose.
        state.recovery = RecoveryStart{};
        const HammerPose pose = pose_hammer(builtin(), frame_at(c.alpha), v, {}, c.owner, state);
        // Turned but not scaled, so the head stays one unit from the grip whatever the charge, and
        // the scale is checked separately.
        const glm::vec3 a = apply(pose.rotation, v.attack_point);
        EXPECT_NEAR(a.x, c.pointing.x, 1e-5f) << c.name;
        EXPECT_NEAR(a.y, c.pointing.y, 1e-5f) << c.name;
        EXPECT_NEAR(pose.translation.x - 0.1f, c.offset.x, 1e-5f) << c.name;
        EXPECT_NEAR(pose.translation.y - 0.3f, c.offset.y, 1e-5f) << c.name;
        // Compared exactly, because the layer is taken over as it is and not blended in these
        // phases.
        EXPECT_EQ(pose.translation.z, v.resting_layer) << c.name;
        EXPECT_NEAR(pose.scale.x, c.scale, 1e-6f) << c.name;
        EXPECT_NEAR(pose.scale.y, c.scale, 1e-6f) << c.name;
        // The hammer shrinks in the plane; its depth scale stays at 1.
        EXPECT_EQ(pose.scale.z, 1.0f) << c.name;
        EXPECT_FALSE(pose.attacking) << c.name;
        EXPECT_FALSE(state.recovery) << c.name;
        EXPECT_EQ(state.last_phase, c.owner.attack.phase) << c.name;
        // The owner's x and y are recorded in held phases too, without the depth of 0.7. A
        // recovery later measures from the anchor how far the character has walked.
        EXPECT_EQ(state.anchor, glm::vec2(2.0f, 3.0f)) << c.name;
    }
}

TEST(HammerPose, TheSwingRisesOverheadAndLandsInFront) {
    struct Case {
        const char* name;
        std::uint32_t phase_ticks;
        float alpha;
        std::uint32_t charge_ticks;
        glm::vec3 head;  // the attack point from the primary grip
        float scale;
        bool attacking_layer;
    };
    // The expected scale at u = 0.45. The rise takes the first half of the swing, so its progress
    // is 0.9, smoothed to 0.81 · 1.2 = 0.972, and the scale is 0.8 + 0.45 · 0.972, about 1.237, on
    // the way to the peak of 1.25.
    const float at_045 = 0.8f + 0.45f * (0.9f * 0.9f * (3.0f - 1.8f));
    // Progress is tick plus alpha over 69 ticks: 34.5 is exactly half-way, where the head points
    // along +z and the layer has changed to the attacking one. Both 69 + 0 and 68 + 1 are the
    // landing. A charge of 120 ticks starts the swing from scale 0.8.
    const Case cases[] = {
        {"start", 0, 0.0f, 120, {-1, 0, 0}, 0.8f, false},
        {"overhead", 34, 0.5f, 120, {0, 0, 1}, 1.25f, true},
        {"landed", 69, 0.0f, 120, {1, 0, 0}, 1.0f, true},
        {"landed, alpha stays within the swing", 68, 1.0f, 120, {1, 0, 0}, 1.0f, true},
    };
    const HammerVisual v = fixture_visual();
    for (const Case& c : cases) {
        HammerPresentationState state;
        const HammerPose pose =
            pose_hammer(builtin(), frame_at(c.alpha), v, {},
                        owner(HammerAttackPhase::Swing, {2, 0}, c.phase_ticks, c.charge_ticks), state);
        const glm::vec3 head = pose.rotation * glm::vec3{0.0f, 1.0f, 0.0f};
        EXPECT_NEAR(glm::distance(head, c.head), 0.0f, 1e-5f) << c.name;
        EXPECT_NEAR(pose.scale.x, c.scale, 1e-5f) << c.name;
        EXPECT_EQ(pose.translation.z, c.attacking_layer ? v.attacking_layer : v.resting_layer) << c.name;
        // The attacking flag follows the phase and not the layer: it is already set at the start,
        // while the hammer still lies in the resting layer.
        EXPECT_TRUE(pose.attacking) << c.name;
    }
    // Landed, the hammer is seen from its other side: its face turned away from the viewer.
    HammerPresentationState state;
    // For direction +x the head goes from −x over +z to +x, half a turn about an axis in the
    // plane. That same turn flips the face, and the turn-over at the end of the embedded phase
    // undoes it.
    const HammerPose landed = pose_hammer(builtin(), frame_at(0.0f), v, {},
                                          owner(HammerAttackPhase::Swing, {1, 0}, 69, 120), state);
    EXPECT_NEAR((landed.rotation * glm::vec3{0, 0, 1}).z, -1.0f, 1e-5f);

    // Between ticks the swing advances by alpha: W 10, tick 4, alpha 0.5 is u = 0.45.
    HammerPresentationRules short_swing = builtin();
    // The other rules stay as built in, so the rise still starts from 0.8, as the expected value
    // assumes.
    short_swing.attack.swing_ticks = 10;
    const HammerPose between = pose_hammer(short_swing, frame_at(0.5f), v, {},
                                           owner(HammerAttackPhase::Swing, {1, 0}, 4, 120), state);
    EXPECT_NEAR(between.scale.x, at_045, 1e-5f);

    // A fully charged swing starts where the charge left the hammer, pull included.
    HammerPresentationState s1, s2;
    // Separate states keep the swing from seeing the charge as its previous phase, so the match
    // comes from the formulas alone: at tick 0 both have scale 0.5 and the grip 0.275 from the
    // socket.
    const HammerPose charged =
        pose_hammer(builtin(), frame_at(0.0f), v, {}, owner(HammerAttackPhase::Charging, {1, 0}, 0, 300), s1);
    const HammerPose swung =
        pose_hammer(builtin(), frame_at(0.0f), v, {}, owner(HammerAttackPhase::Swing, {1, 0}, 0, 300), s2);
    EXPECT_NEAR(glm::distance(charged.translation, swung.translation), 0.0f, 1e-6f);
    EXPECT_NEAR(charged.scale.x, swung.scale.x, 1e-6f);
}

TEST(HammerPose, MissingDirectionsFallBackToTheRestPose) {
    const HammerVisual v = fixture_visual();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        HammerAttackPhase phase;
        glm::vec2 direction;
        float aim;
        bool attacking;
    };
    // Each phase is given an unusable value in the input it reads: idle has a NaN aim beside a
    // good attack direction, the others a zero or non-finite direction beside a good aim.
    const Case cases[] = {
        {HammerAttackPhase::Idle, {1, 0}, nan, false},     {HammerAttackPhase::Charging, {0, 0}, 0, false},
        {HammerAttackPhase::Charging, {nan, 1}, 0, false}, {HammerAttackPhase::Swing, {0, 0}, 0, true},
        {HammerAttackPhase::Swing, {inf, 0}, 0, true},
    };
    for (const Case& c : cases) {
        HammerPresentationState state;
        // Ticks above zero, so that a charge of 50 would shrink the hammer if just the rotation
        // fell back and not the scale and translation too.
        HammerOwner o = owner(c.phase, c.direction, 3, 50);
        o.aim.angle_radians = c.aim;
        const HammerPose pose = pose_hammer(builtin(), frame_at(0.3f), v, {}, o, state);
        // Exact equality is possible because the rest transform is taken over whole. It also rules
        // out a NaN that got through, since NaN compares unequal to everything.
        EXPECT_EQ(pose.rotation, v.rest_transform.rotation) << int(c.phase);
        EXPECT_EQ(pose.translation, v.rest_transform.translation) << int(c.phase);
        EXPECT_EQ(pose.scale, v.rest_transform.scale) << int(c.phase);
        // Falling back changes the transform but not the flag: a swing without a direction still
        // counts as attacking.
        EXPECT_EQ(pose.attacking, c.attacking) << int(c.phase);
    }
}

// The owner placed so that the socket lies at `e` from the impact point's position in parent coordinates.
HammerOwner embedded_owner(glm::vec2 impact, glm::vec2 e, glm::vec2 direction = {0, 1},
                           std::uint32_t phase_ticks = 0) {
    // The impact is in world coordinates and the socket in parent coordinates, where parent =
    // world − owner + pivot. The helper solves this for the owner: impact (5, 6) and e (0, 1)
    // place it at (5.1, 5.2), and the impact then lies at (0.1, 1.3), one unit above the socket.
    const HammerVisual v = fixture_visual();
    HammerOwner o = owner(HammerAttackPhase::Embedded, direction, phase_ticks, 120);
    o.attack.impact_point = {impact.x, impact.y};
    // impact − P + Cp − t0 = e
    const glm::vec2 p = impact + v.character_pivot - glm::vec2{0.1f, 0.3f} - e;
    o.translation = {p.x, p.y, 0.7f};
    return o;
}

TEST(HammerPose, TheEmbeddedHammerLiesOnTheImpactPointFacingFromTheSocket) {
    const HammerVisual v = fixture_visual();
    HammerPresentationState state;
    // Leftovers of an earlier cycle. Coming from the swing, the first embedded frame has to clear
    // the recovery and the hold before it settles the facing.
    state.recovery = RecoveryStart{};
    state.angle_held = true;
    state.last_phase = HammerAttackPhase::Swing;
    const glm::vec2 impact{5.0f, 6.0f};
    // The attack direction leans off +y; the socket-to-impact direction wins at once.
    const HammerOwner o = embedded_owner(impact, {0, 1}, {0.3f, 1.0f});
    const HammerPose pose = pose_hammer(builtin(), frame_at(0.0f), v, {}, o, state);
    ASSERT_TRUE(state.embedded_angle);
    // The socket-to-impact direction (0, 1) gives π/2; the attack direction (0.3, 1) would have
    // given about 1.28.
    EXPECT_NEAR(*state.embedded_angle, kPi / 2, 1e-6f);
    EXPECT_FALSE(state.angle_held);
    EXPECT_FALSE(state.recovery);
    // Equals the socket plus e, (0.1, 1.3). The head can be compared with it without scaling
    // because the embedded scale is 1.
    const glm::vec2 impact_parent = impact - glm::vec2{o.translation} + v.character_pivot;
    const glm::vec3 head = pose.rotation * glm::vec3{v.attack_point, 0.0f} + pose.translation;
    EXPECT_NEAR(head.x, impact_parent.x, 1e-5f);
    EXPECT_NEAR(head.y, impact_parent.y, 1e-5f);
    // The facing is the direction from the secondary grip to the attack point. x near zero alone
    // would also fit a hammer lying the wrong way round, so the sign of y is checked as well.
    const glm::vec3 along = apply(pose.rotation, v.attack_point - v.secondary_grip);
    EXPECT_NEAR(along.x, 0.0f, 1e-6f);
    EXPECT_GT(along.y, 0.0f);
    EXPECT_EQ(pose.translation.z, v.attacking_layer);
    EXPECT_EQ(pose.scale, glm::vec3(1.0f));
    EXPECT_TRUE(pose.attacking);
}

TEST(HammerPose, TheEmbeddedFacingFreezesNearTheImpactAndCatchesUpAtALimitedRate) {
    const HammerVisual v = fixture_visual();
    const glm::vec2 impact{5.0f, 6.0f};
    struct Step {
        glm::vec2 e;
        float max_turn;
        float angle;
        bool held, catching_up;
    };
    // A facing held at distance 0.015 stays held at 0.03 and 0.039 and is let go at 0.05. The
    // target is then 0 while the facing is still π/2, and it goes down by at most the frame's
    // turn: π/3, then 0.1 less, then about 0.424. That is below π/6, so the next frame reaches 0.
    // Once caught up, the step to π/4 is taken at once, although it is larger than π/6.
    const Step steps[] = {
        {{0, 1}, kPi / 6, kPi / 2, false, false},
        {{0.015f, 0}, kPi / 6, kPi / 2, true, false},     // frozen
        {{0.03f, 0}, kPi / 6, kPi / 2, true, false},      // still frozen
        {{0.05f, 0}, kPi / 6, kPi / 3, false, true},      // released: a sixth of a turn per frame
        {{0.05f, 0}, 0.1f, kPi / 3 - 0.1f, false, true},  // and no more than the frame's turn
        {{0.05f, 0}, kPi / 6, kPi / 3 - 0.1f - kPi / 6, false, true},
        {{0.05f, 0}, kPi / 6, 0.0f, false, false},         // within a frame's turn: caught up
        {{0.05f, 0.05f}, kPi / 6, kPi / 4, false, false},  // then it follows directly
        {{0.01f, 0.0f}, kPi / 6, kPi / 4, true, false},
        {{0.0f, 0.039f}, kPi / 6, kPi / 4, true, false},
    };
    // One state for the whole table: a row's angle and flags follow from the rows before it, so
    // the rows can't be reordered or run alone.
    HammerPresentationState state;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        // Between rows just the owner's place and the turn limit change. The phase is Embedded
        // throughout, so from the second row on the state sees the same embedding continue.
        pose_hammer(builtin(), frame_at(0.0f, s.max_turn), v, {}, embedded_owner(impact, s.e, {0, 1}, 5),
                    state);
        ASSERT_TRUE(state.embedded_angle);
        EXPECT_NEAR(*state.embedded_angle, s.angle, 1e-5f) << "step " << i;
        EXPECT_EQ(state.angle_held, s.held) << "step " << i;
        EXPECT_EQ(state.angle_catching_up, s.catching_up) << "step " << i;
    }
    // A new embedding starts over from the attack direction.
    state.last_phase = HammerAttackPhase::Recovery;
    pose_hammer(builtin(), frame_at(0.0f), v, {}, embedded_owner(impact, {0.01f, 0}, {-1, 0}), state);
    EXPECT_NEAR(*state.embedded_angle, kPi, 1e-6f);
    EXPECT_TRUE(state.angle_held);
}

TEST(HammerPose, TheEmbeddedHammerWobblesUntilItTurnsOver) {
    const HammerVisual v = fixture_visual();
    struct Case {
        const char* name;
        std::uint32_t embedded_ticks;
        std::uint32_t phase_ticks;
        float alpha;
        glm::vec2 direction;
        glm::vec2 offset;
    };
    // The wobble is 0.006 · sin(0.9 · t), with t as tick plus alpha, and fades with the turn-over.
    // At tick 0 and alpha 0.5 the sine is sin(0.45), and half of it is left.
    const float half = 0.006f * std::sin(0.45f) * 0.5f;
    // The offset is at right angles to the attack direction, on its left: (0, 2) gives −x and (3,
    // 0) gives +y, whatever the length. At tick 50 the wobble has its full strength, at 119, the
    // last of 120 ticks, it has faded out, and without a direction there is nothing to wobble
    // along.
    const Case cases[] = {
        // E = 1: the turn-over's progress is alpha, so h = smooth(0.5) = 0.5.
        {"single tick", 1, 0, 0.5f, {0, 2}, {-half, 0}},
        {"before the turn-over", 120, 50, 0.25f, {3, 0}, {0, 0.006f * std::sin(0.9f * 50.25f)}},
        {"turned over", 120, 119, 0.0f, {3, 0}, {0, 0}},
        {"no direction", 120, 50, 0.25f, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        HammerPresentationRules rules = builtin();
        // With a phase of a single tick the turn-over has to fit between two ticks, which alpha
        // alone can show.
        rules.attack.embedded_ticks = c.embedded_ticks;
        HammerPresentationState state;
        const HammerPose pose =
            pose_hammer(rules, frame_at(c.alpha), v, {},
                        embedded_owner({5, 6}, {0, 1}, c.direction, c.phase_ticks), state);
        EXPECT_NEAR(pose.deformation_offset.x, c.offset.x, 1e-7f) << c.name;
        EXPECT_NEAR(pose.deformation_offset.y, c.offset.y, 1e-7f) << c.name;
    }
    // After the turn-over the hammer lies face up again, its head still on the impact point.
    HammerPresentationState state;
    // Tick 119 with alpha 0 already completes the turn-over, so the recovery that follows starts
    // from a hammer lying face up.
    const HammerOwner o = embedded_owner({5, 6}, {0, 1}, {0, 1}, 119);
    const HammerPose over = pose_hammer(builtin(), frame_at(0.0f), v, {}, o, state);
    EXPECT_NEAR((over.rotation * glm::vec3{0, 0, 1}).z, 1.0f, 1e-5f);
    const glm::vec3 head = over.rotation * glm::vec3{v.attack_point, 0.0f} + over.translation;
    EXPECT_NEAR(head.y, 6.0f - o.translation.y + v.character_pivot.y, 1e-5f);
}

// The pose of a recovery's first frame after an embedded frame that left `current`.
HammerPose recovering(HammerPresentationState& state, const engine::Transform& current, float aim,
                      WeaponTurnDirection turn, std::uint32_t phase_ticks, glm::vec2 p = {2, 3}) {
    // Alpha is 0, so the ticks alone set the progress: 30 of 60 is half-way. With the default p
    // the owner stands on the anchor that the tests store and the walk is zero; another p moves
    // the character away from its hammer.
    HammerOwner o = owner(HammerAttackPhase::Recovery, {0, 1}, phase_ticks, 120);
    o.aim = {aim, turn};
    o.translation = {p.x, p.y, 0.7f};
    return pose_hammer(builtin(), frame_at(0.0f), fixture_visual(), current, o, state);
}

TEST(HammerPose, ARecoveryHalfATurnAwayTurnsTheWayTheAimLastTurned) {
    // The idle target's yaw for aim 0 is angle(−x) − angle(A) = π/2.
    for (const auto turn : {WeaponTurnDirection::CounterClockwise, WeaponTurnDirection::Clockwise}) {
        // The Embedded last phase and the anchor tell pose_hammer that it saw the hammer lying
        // there, so the recovery may start from the current transform.
        HammerPresentationState state;
        state.last_phase = HammerAttackPhase::Embedded;
        state.anchor = glm::vec2{2, 3};
        engine::Transform current;
        // Exactly half a turn from the target π/2, where neither way round is shorter and the
        // aim's last turn has to decide.
        current.rotation = rot_z(-kPi / 2);
        const HammerPose pose = recovering(state, current, 0.0f, turn, 30);
        ASSERT_TRUE(state.recovery);
        const float sign = turn == WeaponTurnDirection::CounterClockwise ? 1.0f : -1.0f;
        // The end yaw is kept unwrapped, as π/2 or −3π/2. Both are the same direction, but the
        // sign of the difference from the start carries the way round, and wrapping it would lose
        // that.
        EXPECT_NEAR(state.recovery->end_yaw, -kPi / 2 + sign * kPi, 1e-5f);
        // Half-way through (h = 0.5) the hammer has turned a quarter turn on the chosen side.
        EXPECT_NEAR(wrapped(yaw(pose.rotation) - (-kPi / 2 + sign * kPi / 2)), 0.0f, 1e-5f) << int(turn);
    }
}

TEST(HammerPose, ARecoveryStartsWhereTheHammerLayAndEndsInTheHand) {
    const HammerVisual v = fixture_visual();
    HammerPresentationState state;
    state.last_phase = HammerAttackPhase::Embedded;
    state.anchor = glm::vec2{2, 3};
    engine::Transform current;
    current.translation = {0.4f, -0.2f, 0.05f};
    // Tilted out of the plane: the tilt is dropped, the yaw kept.
    current.rotation = rot_z(1.0f) * glm::angleAxis(0.4f, glm::vec3{1, 0, 0});
    // A scale other than 1, so that the start can be seen to take it over and the end to return to
    // 1.
    current.scale = {1.1f, 1.1f, 1.0f};
    // The character has walked 0.5 m to the right since the embedded frame.
    const HammerPose start = recovering(state, current, 0.0f, WeaponTurnDirection::Clockwise, 0, {2.5f, 3});
    // The transform is relative to the character, so a hammer that stays put on the ground has to
    // move back by the walk: 0.4 + (2 − 2.5) = −0.1.
    EXPECT_NEAR(start.translation.x, 0.4f - 0.5f, 1e-5f);
    EXPECT_NEAR(start.translation.y, -0.2f, 1e-5f);
    EXPECT_EQ(start.translation.z, v.attacking_layer);
    EXPECT_NEAR(wrapped(yaw(start.rotation) - 1.0f), 0.0f, 1e-5f);
    EXPECT_NEAR((start.rotation * glm::vec3{0, 0, 1}).z, 1.0f, 1e-6f);
    EXPECT_EQ(start.scale, current.scale);
    // A recovery starts in the attacking layer without counting as attacking.
    EXPECT_FALSE(start.attacking);

    // The aim moves during the recovery; the end follows it on the side chosen at the start.
    const HammerPose end = recovering(state, current, 0.5f, WeaponTurnDirection::Clockwise, 60, {2.5f, 3});
    EXPECT_NEAR(end.translation.x, 0.1f, 1e-5f);
    EXPECT_NEAR(end.translation.y, 0.3f, 1e-5f);
    EXPECT_EQ(end.translation.z, v.resting_layer);
    EXPECT_NEAR(wrapped(yaw(end.rotation) - (kPi / 2 + 0.5f)), 0.0f, 1e-5f);
    EXPECT_EQ(end.scale, glm::vec3(1.0f));
}

TEST(HammerPose, ARecoveryNotSeenStartingIsRebuiltFromTheEmbeddedFacing) {
    const HammerVisual v = fixture_visual();
    // The last phase is not Embedded here, so the current transform says nothing about where the
    // hammer lay. Its values are far off, and any use of them would show.
    engine::Transform garbage;
    garbage.rotation = rot_z(2.5f);
    garbage.translation = {9, 9, 9};
    struct Case {
        const char* name;
        std::optional<float> embedded_angle;
        glm::vec2 e;  // socket to impact, parent coordinates
        float yaw;    // angle(u) − angle(L), L = (0, 0.5)
    };
    // The stored facing wins: angle 0 gives 0 − π/2, although e points up and would give 0.
    // Without one the direction to the impact is used: (−1, 0) is π, less π/2 for the hammer's own
    // line.
    const Case cases[] = {
        {"stored facing", 0.0f, {0, 1}, -kPi / 2},
        {"impact point", std::nullopt, {-1, 0}, kPi / 2},
    };
    for (const Case& c : cases) {
        HammerPresentationState state;
        state.embedded_angle = c.embedded_angle;
        HammerOwner o = embedded_owner({5, 6}, c.e, {0, 1}, 0);
        // embedded_owner places the owner around the impact; just the phase is changed afterwards.
        // At tick 0 the pose is the rebuilt start itself.
        o.attack.phase = HammerAttackPhase::Recovery;
        const HammerPose pose = pose_hammer(builtin(), frame_at(0.0f), v, garbage, o, state);
        EXPECT_NEAR(wrapped(yaw(pose.rotation) - c.yaw), 0.0f, 1e-5f) << c.name;
        const glm::vec2 impact_parent = glm::vec2{5, 6} - glm::vec2{o.translation} + v.character_pivot;
        // Turned by the expected yaw and not by the pose's, so the translation is checked for
        // itself: it has to put the attack point on the impact.
        const glm::vec3 head = rot_z(c.yaw) * glm::vec3{v.attack_point, 0.0f} + pose.translation;
        EXPECT_NEAR(head.x, impact_parent.x, 1e-5f) << c.name;
        EXPECT_NEAR(head.y, impact_parent.y, 1e-5f) << c.name;
    }
}

// The embedded Hammerer under a character root, posed by the system each frame.
struct HammerApp {
    PoseApp f;
    engine::Entity character;
    engine::Entity hammer;

    HammerApp() {
        auto& w = f.world();
        // The rules have to be in the app before the first update runs the pose system.
        pose_scene::insert_pose_rules(f.app);
        character = w.spawn_with(engine::Transform::from_xyz(-300.0f, 10.0f, -1.0f), WeaponAimState{},
                                 HammerAttackState{});
        EXPECT_TRUE(pose_scene::spawn_visual(w, character, "hammerer"));
        // The hammer is spawned along with the character's visual, so it is looked up by its
        // component. If none was built the entity keeps its initial value, which the system test
        // checks first.
        for (auto [e, visual] : w.query<engine::Entity, const HammerVisual&>()) hammer = e;
        f.app.add_systems(engine::PostUpdate, engine::system<apply_hammer_pose>());
        // Has to be set up before the frames whose visibility changes a test asks for.
        f.watch<engine::Visibility>();
    }
    engine::World& world() { return f.world(); }
    const HammerVisual& visual() { return *world().get<HammerVisual>(hammer); }
    HammerAttackState& attack() { return *world().get_mut<HammerAttackState>(character); }
    // Returns a copy, so a transform read before a frame can be compared with the one after it.
    engine::Transform transform() { return *world().get<engine::Transform>(hammer); }
    const zandrel_client::projection::ProjectionDepthMaterial& material(std::size_t i) {
        return *f.resource<engine::AssetStore<zandrel_client::projection::ProjectionDepthMaterial>>().get(
            visual().materials.at(i));
    }
};

TEST(HammerPoseSystem, WritesPosePartsAndMaterialsOnlyForReachableOwners) {
    HammerApp h;
    ASSERT_FALSE(h.hammer.is_null());
    ASSERT_FALSE(h.visual().materials.empty());
    ASSERT_FALSE(h.visual().attacking_parts.empty());
    // Tick 40 of 69 is beyond the middle of the swing, so the attacking parts and layer are
    // expected, after a full charge of 300 ticks.
    h.attack() = {HammerAttackPhase::Swing, {1, 0}, 40, 300, {}};
    h.f.frame();
    for (const engine::Entity e : h.visual().attacking_parts)
        EXPECT_EQ(*h.world().get<engine::Visibility>(e), engine::Visibility::Visible);
    for (const engine::Entity e : h.visual().resting_parts)
        EXPECT_EQ(*h.world().get<engine::Visibility>(e), engine::Visibility::Hidden);
    const auto& m = h.material(0);
    const HammerVisual& v = h.visual();
    EXPECT_EQ(m.presentation_layer, -1.0f + v.attacking_layer);  // 40.x of 69 ticks is past mid-swing
    // The socket at rest in world coordinates: the character's position less its pivot, plus the
    // rest translation. It does not follow the pose's grip, although a full charge has moved the
    // grip along the handle.
    const glm::vec2 pivot =
        glm::vec2{-300.0f, 10.0f} - v.character_pivot + glm::vec2{v.rest_transform.translation};
    EXPECT_EQ(m.deformation_pivot, pivot);
    EXPECT_FLOAT_EQ(m.deformation_extent, glm::length(v.attack_point - v.secondary_grip));
    // A swing does not bend the hammer; the wobble belongs to the embedded phase.
    EXPECT_EQ(m.deformation_offset, glm::vec2(0.0f));

    // The same phase again: the parts' visibilities are not rewritten.
    h.f.frame();
    EXPECT_TRUE(h.f.changed<engine::Visibility>().empty());

    // An owner that lost its attack state leaves the hammer exactly as it was.
    h.world().remove<HammerAttackState>(h.character);
    const engine::Transform before = h.transform();
    // Material writes are found by the store's version, which would show even a write of equal
    // values.
    const auto version =
        h.f.resource<engine::AssetStore<zandrel_client::projection::ProjectionDepthMaterial>>().version(
            h.visual().materials[0].id());
    // The materials' pivot and layer depend on the character's position, so a system that still
    // followed this owner would have something new to write.
    h.world().get_mut<engine::Transform>(h.character)->translation.x += 1.0f;
    h.f.frame();
    EXPECT_EQ(h.transform(), before);
    EXPECT_EQ(h.f.resource<engine::AssetStore<zandrel_client::projection::ProjectionDepthMaterial>>().version(
                  h.visual().materials[0].id()),
              version);

    // Without materials the transform and parts still follow the pose.
    h.world().insert(h.character, HammerAttackState{});
    h.world().get_mut<HammerVisual>(h.hammer)->materials.clear();
    h.f.frame();
    EXPECT_NE(h.transform(), before);
    for (const engine::Entity e : h.visual().resting_parts)
        EXPECT_EQ(*h.world().get<engine::Visibility>(e), engine::Visibility::Visible);
}

TEST(HammerPoseSystem, AWholeCycleAtSixtyHertzStaysFinite) {
    HammerApp h;
    const HammerPresentationRules& r = builtin();
    const auto finite = [](glm::vec3 v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    struct Span {
        HammerAttackPhase phase;
        std::uint32_t ticks;
    };
    // The lengths come from the rules, so each phase runs through its last tick and the change to
    // the next is covered as well.
    const Span spans[] = {{HammerAttackPhase::Idle, 20},
                          {HammerAttackPhase::Charging, r.attack.maximum_charge_ticks},
                          {HammerAttackPhase::Swing, r.attack.swing_ticks},
                          {HammerAttackPhase::Embedded, r.attack.embedded_ticks},
                          {HammerAttackPhase::Recovery, r.attack.recovery_ticks},
                          {HammerAttackPhase::Idle, 20}};
    HammerAttackState attack;
    attack.direction = {0.6f, -0.8f};
    attack.impact_point = {-299.0f, 8.8f};
    int frame = 0;
    for (const Span& s : spans) {
        attack.phase = s.phase;
        // The frame number runs on over the phases, so aim and position move on without a jump
        // where a phase changes.
        for (std::uint32_t t = 0; t < s.ticks; ++t, ++frame) {
            attack.phase_ticks = t;
            // Charging leaves 299 in place, and swing, embedding and recovery go on with that
            // charge, until idle sets it back to zero.
            if (s.phase == HammerAttackPhase::Charging) attack.charge_ticks = t;
            if (s.phase == HammerAttackPhase::Idle) attack.charge_ticks = 0;
            h.attack() = attack;
            // Never wrapped: over 589 frames the aim grows to about 29.4, more than four turns, so
            // large angles are covered too.
            h.world().get_mut<WeaponAimState>(h.character)->angle_radians = 0.05f * static_cast<float>(frame);
            // The character shuffles over its hammer while it is stuck.
            h.world().get_mut<engine::Transform>(h.character)->translation.x =
                -300.0f + 0.01f * std::sin(0.2f * static_cast<float>(frame));
            // Steps of 7, 14 and 21 ms do not fit the 60 Hz tick, so alpha and the turn limit vary
            // while the attack ticks are set by hand.
            h.f.app.update_by(engine::Duration{(frame % 3 + 1) * 7'000'000});
            const engine::Transform pose = h.transform();
            ASSERT_TRUE(finite(pose.translation) && finite(pose.scale)) << "frame " << frame;
            ASSERT_TRUE(std::isfinite(pose.rotation.w) && std::isfinite(pose.rotation.z) &&
                        std::isfinite(pose.rotation.x))
                << "frame " << frame;
            for (std::size_t i = 0; i < h.visual().materials.size(); ++i) {
                const auto& m = h.material(i);
                ASSERT_TRUE(std::isfinite(m.deformation_offset.x) && std::isfinite(m.deformation_offset.y) &&
                            std::isfinite(m.deformation_extent) && std::isfinite(m.presentation_layer))
                    << "frame " << frame;
            }
        }
    }
    // Exactly equal: idle again, the hammer is back at the socket in the resting layer, with
    // nothing left over from the charge's slide and pull or from the recovery, whatever the aim.
    EXPECT_EQ(h.transform().translation, h.visual().rest_transform.translation);
}

}  // namespace

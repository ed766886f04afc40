// Posed characters drawn by the real renderer: standing, knocked down and dying; a charging mage beside one
// whose beams fly; the Hammerer through its attack. Each picture is saved in the temporary directory
// (poses_status.png, poses_mage.png, poses_hammer_cycle.png) to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../tests/pose_scene.hpp"
#include "engine/ecs/ecs.hpp"
#include "material_scene.hpp"
#include "zandrel_client/eyes/pupil.hpp"
#include "zandrel_client/hammer/hammer_pose.hpp"
#include "zandrel_client/mage/mage.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/pose/pose.hpp"
#include "zandrel_client/tessary/character_visual.hpp"

namespace {

using namespace zandrel_client;
using zandrel_world_data::combat::HammerAttackPhase;
using zandrel_world_data::combat::HammerAttackState;
using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::MageAttackState;
using zandrel_world_data::combat::WeaponAimState;

// Sets both the camera's extent and the conversion in column and row, so world points and pixels
// stay matched. The window sizes and pixel counts in the tests are plain numbers chosen for this
// scale and need adjusting with it.
constexpr float kPixelsPerMetre = 85.0f;

using pose_scene::embedded;

// The renderer's scene with its camera showing metres (about 12 × 7.5, world (0, 0) in the middle), the
// paper and projection-depth materials, and the posing systems of a game frame.
struct PoseDrawing : material_gl_test::MaterialScene {
    // Adds the materials first, then the clear colour and the camera's extent, then the rules and
    // systems that turn combat and life states into poses.
    void SetUp() override {
        MaterialScene::SetUp();
        // A fatal assertion in the base leaves only the base's SetUp, so without this check the
        // code below would go on with a scene that was never built.
        if (HasFatalFailure()) return;
        app.add_plugins(projection::ProjectionDepthPresentationPlugin{});
        app.add_plugins(paper::PaperPlugin{});
        // Comes out near (237, 235, 224), which background must accept. Change the two together.
        app.insert_resource(engine::ClearColour{engine::Colour::srgb(0.93f, 0.92f, 0.88f)});
        world().get_mut<engine::OrthoProjection>(camera)->extent =
            engine::ViewExtent::Size(W / kPixelsPerMetre, H / kPixelsPerMetre);

        pose_scene::insert_pose_rules(app);
        app.add_systems(engine::Update, engine::system<pose::apply_body_facing>());
        pose_scene::add_pose_systems(app);
    }
    // Makes a root with a transform and visibility and attaches the visual for that key. The tests
    // insert state components on the returned root. A failed spawn is reported and the test goes
    // on.
    engine::Entity character(const char* key, glm::vec2 at) {
        const engine::Entity root = app.world().spawn_with(engine::Transform::from_xyz(at.x, at.y, 0.0f),
                                                           engine::Visibility::Inherited);
        EXPECT_TRUE(pose_scene::spawn_visual(app.world(), root, key)) << key;
        return root;
    }
    // Three frames: beam bars are spawned in the first, placed in the second, and seen by the renderer's
    // visibility pass from the third.
    engine::CapturedImage draw(const char* name) {
        // 16,666,667 nanoseconds is a sixtieth of a second, so each step stands for one frame at
        // 60 Hz.
        app.update_by(engine::Duration{16'666'667});
        app.update_by(engine::Duration{16'666'667});
        app.update_by(engine::Duration{16'666'667});
        auto shot = engine::capture_window(app.world());
        EXPECT_TRUE(shot) << shot.error();
        const auto path = (std::filesystem::temp_directory_path() / name).string();
        EXPECT_TRUE(engine::save_png(*shot, path));
        return std::move(*shot);
    }
    // World x = 0 falls on column W / 2, and x = -4 on W / 2 - 340. The point must be inside the
    // window, since the result is unsigned.
    static std::uint32_t column(float x) {
        return static_cast<std::uint32_t>(x * kPixelsPerMetre + W / 2.0f);
    }
    // Subtracts because rows count downward while world y points up.
    static std::uint32_t row(float y) { return static_cast<std::uint32_t>(H / 2.0f - y * kPixelsPerMetre); }
};

// Allows a difference of up to 5 per channel. The clear is 2, 1 and 2 away from these values,
// which leaves some room for rounding.
bool background(const std::uint8_t* p) {
    return std::abs(p[0] - 239) < 6 && std::abs(p[1] - 236) < 6 && std::abs(p[2] - 226) < 6;
}
// The background has less blue than red, so it fails, as do white fill, black and red.
bool outline_blue(const std::uint8_t* p) { return p[2] > p[0] + 60; }

// The same mage is drawn three times in one picture, so the standing one is the measure for the
// other two and no absolute size for a posed figure is needed.
TEST_F(PoseDrawing, KnockedDownAndDyingCharactersTiltShrinkAndLoseTheirOutlines) {
    using zandrel_world_data::life::CharacterLifeState;
    using zandrel_world_data::life::DeathConfirmationState;
    // Four metres are 340 pixels, more than the 300 pixels measured around each character, so no
    // figure is counted for its neighbour.
    const float xs[] = {-4.0f, 0.0f, 4.0f};
    const engine::Entity standing = character("mage", {xs[0], -1.2f});
    const engine::Entity down = character("mage", {xs[1], -1.2f});
    const engine::Entity dying = character("mage", {xs[2], -1.2f});
    app.world().insert(standing, CharacterLifeState::Alive);
    // The first counter alone is non-zero, and it is what puts this mage on the ground.
    app.world().insert(down, zandrel_world_data::status::StatusEffectState{30, 0, 0, 0, 0});
    app.world().insert(dying, CharacterLifeState::DeathConfirming);
    app.world().insert(dying, DeathConfirmationState{45});
    const auto shot = draw("poses_status.png");

    struct Column {
        std::size_t drawn = 0, outline = 0;
        double mean_x = 0.0;
    };
    // Scans the full height of a 300 pixel strip around x and counts whatever is not background,
    // and the blue outline pixels among it.
    const auto measure = [&](float x) {
        Column c;
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t px = column(x) - 150; px < column(x) + 150; ++px) {
                const std::uint8_t* p = shot.at(px, y);
                if (background(p)) continue;
                ++c.drawn;
                c.mean_x += px;
                if (outline_blue(p)) ++c.outline;
            }
        // An empty strip would otherwise divide by zero.
        if (c.drawn > 0) c.mean_x /= static_cast<double>(c.drawn);
        return c;
    };
    const Column a = measure(xs[0]), b = measure(xs[1]), c = measure(xs[2]);
    // The later bounds are fractions of these two counts, so they mean something only if the
    // standing mage was properly drawn.
    EXPECT_GT(a.drawn, 2000u);
    EXPECT_GT(a.outline, 300u);
    // Shrunk to 0.9 (an area of 0.81) without outlines, and drawn all the same.
    for (const Column& posed : {b, c}) {
        // The expected share is 0.81 of the standing area; the bounds of one half and one leave
        // room for the tilt and the lost outlines.
        EXPECT_GT(posed.drawn, a.drawn / 2);
        EXPECT_LT(posed.drawn, a.drawn);
        // Not zero, because a few blended pixels may still look blue.
        EXPECT_LT(posed.outline, a.outline / 4);
    }
}

// Both mages are drawn in one picture, so a pupil colour that leaked from one to the other would
// show.
TEST_F(PoseDrawing, AChargingMagesPupilsReddenAndFiredBeamsAreRedBars) {
    const engine::Entity charging = character("mage", {-3.0f, -0.8f});
    const engine::Entity firing = character("mage", {2.0f, -0.8f});
    MageAttackState charge;
    charge.phase = MageAttackPhase::Charging;
    // The full charge, at which the pupils are expected to be completely red.
    charge.charge_ticks = embedded().rules.mage_attack.maximum_charge_ticks;
    app.world().insert(charging, charge);
    MageAttackState fired;
    fired.phase = MageAttackPhase::Cooldown;
    fired.range_meters = 20.0f;
    fired.projectile_length_meters = 2.5f;
    const float speed = embedded().rules.mage_attack.projectile_speed_meters_per_tick;
    // Rounds up to the first whole tick by which a beam has gone 3 metres: at 0.4 metres a tick, 3
    // / 0.4 = 7.5 gives 8. That is more than the beam's length of 2.5 and far less than its range
    // of 20.
    fired.phase_ticks = static_cast<std::uint32_t>(std::ceil(3.0f / speed));
    // The left beam climbs and the right one falls, so they draw apart and can be sampled
    // separately.
    fired.left_beam = {{2.0f, 0.5f}, {1.0f, 0.3f}, 0.08f, true};
    fired.right_beam = {{2.2f, 0.5f}, {1.0f, -0.3f}, 0.08f, true};
    app.world().insert(firing, fired);
    const auto shot = draw("poses_mage.png");

    // The bars lie along their beams: points a third and two thirds along each flying segment are red.
    for (const auto& beam : {fired.left_beam, fired.right_beam}) {
        // The expected place comes from the simulation's own function, so the check fails if the
        // drawn bars and the simulated beams disagree.
        const auto segment =
            zandrel_simulation::visible_beam_segment(embedded().rules.mage_attack, fired, beam);
        // Must stop the test here, because the segment is dereferenced just below.
        ASSERT_TRUE(segment);
        // Points away from both ends, where a rounding difference could miss the bar.
        for (const float t : {0.33f, 0.66f}) {
            const float x = segment->start.x + t * (segment->end.x - segment->start.x);
            const float y = segment->start.y + t * (segment->end.y - segment->start.y);
            const std::uint8_t* p = shot.at(column(x), row(y));
            EXPECT_GT(p[0], 200) << x << ", " << y;
            EXPECT_LT(p[1], 60) << x << ", " << y;
        }
        // Beside the bar, the paper background.
        const float mx = (segment->start.x + segment->end.x) / 2,
                    my = (segment->start.y + segment->end.y) / 2;
        // A quarter of a metre is about 21 pixels above the middle of the bar. This catches a bar
        // drawn too thick.
        EXPECT_TRUE(background(shot.at(column(mx), row(my + 0.25f))));
    }
    // Fully charged pupils are red; the firing mage's are back to near-black.
    std::size_t pupils = 0;
    // The global transform gives the pupil's place in the world after its parents' movements,
    // which is what column and row need.
    for (auto [pupil, global] : app.world().query<const eyes::EyePupil&, const engine::GlobalTransform&>()) {
        const glm::vec3 at = global.translation();
        const std::uint8_t* p = shot.at(column(at.x), row(at.y));
        if (pupil.owner == charging) {
            EXPECT_GT(p[0], 180) << "charging pupil";
            EXPECT_LT(p[1], 60) << "charging pupil";
        } else {
            // The sum of all three channels, so a trace of red left from a charge would fail.
            EXPECT_LT(p[0] + p[1] + p[2], 60) << "firing pupil";
        }
        ++pupils;
    }
    // Two mages with two pupils each. Without this count the loop would pass even if it found
    // none.
    EXPECT_EQ(pupils, 4u);
}

// Draws eight hammerers side by side, each frozen at a later moment of the attack, then checks
// where the embedded hammer's head lies and that every figure is visible.
TEST_F(PoseDrawing, TheHammerThroughItsAttack) {
    const auto& attack = embedded().rules.hammer_attack;
    struct Shot {
        HammerAttackPhase phase;
        std::uint32_t phase_ticks, charge_ticks;
    };
    // Tick counts come from the rules, so the moments keep their place in the attack when timings
    // change. The embedded entry is looked up below by its index, 6, so a new entry before it must
    // move that index.
    const Shot cycle[] = {
        {HammerAttackPhase::Idle, 0, 0},
        {HammerAttackPhase::Charging, 0, attack.grip_reach_ticks},
        {HammerAttackPhase::Charging, 0, attack.maximum_charge_ticks},
        {HammerAttackPhase::Swing, attack.swing_ticks / 4, attack.maximum_charge_ticks},
        {HammerAttackPhase::Swing, attack.swing_ticks / 2, attack.maximum_charge_ticks},
        {HammerAttackPhase::Swing, attack.swing_ticks, attack.maximum_charge_ticks},
        {HammerAttackPhase::Embedded, attack.embedded_ticks - 1, attack.maximum_charge_ticks},
        {HammerAttackPhase::Recovery, attack.recovery_ticks / 2, attack.maximum_charge_ticks},
    };
    std::vector<glm::vec2> impacts;
    for (std::size_t i = 0; i < std::size(cycle); ++i) {
        // The row is centred: eight places 1.5 apart run from -5.25 to 5.25.
        const glm::vec2 at{-5.25f + 1.5f * static_cast<float>(i), -1.0f};
        const engine::Entity e = character("hammerer", at);
        HammerAttackState s;
        s.phase = cycle[i].phase;
        s.phase_ticks = cycle[i].phase_ticks;
        s.charge_ticks = cycle[i].charge_ticks;
        s.direction = {1.0f, 0.0f};
        // Each impact point is 0.55 to the right of its root and 1.0 above it. For the embedded
        // figure, at x = -5.25 + 9 = 3.75, that is (4.3, 0).
        impacts.push_back(at + glm::vec2{0.55f, 1.0f});
        s.impact_point = {impacts.back().x, impacts.back().y};
        app.world().insert(e, s);
        app.world().insert(e,
                           WeaponAimState{0.0f, zandrel_world_data::combat::WeaponTurnDirection::Clockwise});
    }
    const auto shot = draw("poses_hammer_cycle.png");
    // The embedded hammer's head lies on its impact point.
    const glm::vec2 impact = impacts[6];
    // Counts drawn pixels in the 9 × 9 square around the impact point. More than 20 of 81 must be
    // covered, so the head may be a few pixels off but not missing.
    std::size_t near = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            near += background(shot.at(column(impact.x) + dx, row(impact.y) + dy)) ? 0 : 1;
    EXPECT_GT(near, 20u);
    for (std::size_t i = 0; i < std::size(cycle); ++i) {
        std::size_t drawn = 0;
        // Figures stand 127.5 pixels apart and each strip is 120 wide, so strips do not overlap,
        // though a raised hammer may reach into the next one.
        const std::uint32_t c = column(-5.25f + 1.5f * static_cast<float>(i));
        // Reads every second pixel both ways, a quarter of them all, so 400 hits stand for about
        // 1,600 drawn pixels.
        for (std::uint32_t y = 0; y < H; y += 2)
            for (std::uint32_t x = c - 60; x < c + 60; x += 2) drawn += background(shot.at(x, y)) ? 0 : 1;
        EXPECT_GT(drawn, 400u) << "shot " << i;
    }
}

}  // namespace

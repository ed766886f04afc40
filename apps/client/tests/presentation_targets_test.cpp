// Where characters are drawn: the local one between its last two ticks, the others extrapolated while
// alive, corrections eased away and dropped, arena depth saved and given back, rocking and health bars; and
// what a new character gets once, known to the catalog or not.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/quaternion.hpp>
#include <optional>

#include "engine/ecs/ecs.hpp"
#include "presentation_support.hpp"
#include "zandrel_client/presentation/character_visuals.hpp"
#include "zandrel_client/subzandrel/ankh_visuals.hpp"

namespace {

using namespace presentation_test;
using zandrel_client::presentation::ArenaDepth;
using zandrel_client::presentation::HealthBarFill;
using zandrel_client::presentation::LocalRenderHistory;
using zandrel_client::presentation::PresentedWorldPosition;
using zandrel_client::presentation::RenderedCharacter;
using zandrel_network::ClientPositionCorrection;
using zandrel_network::RemotePositionExtrapolation;
using zandrel_world_data::combat::CharacterHealth;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::movement::WorldPosition;

// The three placing systems alone, as the post-update chain runs them.
std::unique_ptr<engine::App> placing_app() {
    auto app = std::make_unique<engine::App>();
    // The chain fixes the order: positions first, then the running motion, then the bars. No
    // plugins are added, so the tests supply every component and resource that matters to them.
    app->add_systems(engine::PostUpdate,
                     engine::chain(engine::system<zandrel_client::presentation::sync_rendered_positions>(),
                                   engine::system<zandrel_client::presentation::apply_run_motion>(),
                                   engine::system<zandrel_client::presentation::update_health_bars>()));
    return app;
}

// A character as render_new_players leaves it, drawn last at `presented`.
engine::Entity placed(engine::World& world, glm::vec2 position, glm::vec2 presented) {
    // The transform starts at the presented place, not at the simulated one. The gap between the
    // two is what a correction has to ease away.
    return world.spawn_with(RenderedCharacter{}, WorldPosition{position.x, position.y},
                            PresentedWorldPosition{presented},
                            engine::Transform::from_xyz(presented.x, presented.y, 0));
}

glm::vec2 presented_of(engine::World& world, engine::Entity e) {
    return world.get<PresentedWorldPosition>(e)->value;
}

TEST(PresentationTargets, LocalInterpolatesUnclampedRemoteExtrapolatesOnlyWhileAlive) {
    struct Case {
        std::int64_t overstep_ms;  // of a 100 ms step
        bool local;
        std::optional<CharacterLifeState> life;
        float x;
    };
    using L = CharacterLifeState;
    // The local character is drawn at the blend of its last two ticks, 0 and 2, by the share of
    // the step that has passed: 50 of 100 ms gives 1.0, and 130 ms runs past the end to 2.6. Its
    // life state makes no difference. A remote one is drawn at 1 + 0.5 = 1.5 while alive or
    // without a life state, and at its plain position 1.0 when dead, reviving or confirming death.
    for (const Case& c : {
             Case{0, true, std::nullopt, 0.0f},
             Case{50, true, L::Alive, 1.0f},
             Case{130, true, L::Dead, 2.6f},
             Case{50, true, std::nullopt, 1.0f},
             Case{0, false, L::Alive, 1.5f},
             Case{50, false, std::nullopt, 1.5f},
             Case{130, false, L::Dead, 1.0f},
             Case{50, false, L::Reviving, 1.0f},
             Case{50, false, L::DeathConfirming, 1.0f},
         }) {
        auto app = placing_app();
        auto& world = app->world();
        auto* fixed = world.resource<engine::FixedTime>();
        ASSERT_TRUE(fixed->set_timestep(std::chrono::milliseconds(100)));
        // The time is put into the fixed clock by hand, and only the PostUpdate schedule is run
        // below, so no fixed step uses it up before the positions are computed.
        fixed->accumulate(std::chrono::milliseconds(c.overstep_ms));
        // The local character ignores the remote offset; the remote one has no history.
        const engine::Entity e = placed(world, {1.0f, 0.0f}, {1.0f, 0.0f});
        world.insert(e, RemotePositionExtrapolation{0.5f, 0.0f});
        if (c.local) world.insert(e, LocalRenderHistory{{0.0f, 0.0f}, {2.0f, 0.0f}});
        if (c.life) world.insert(e, *c.life);
        app->run_schedule(engine::PostUpdate);
        EXPECT_NEAR(world.get<engine::Transform>(e)->translation.x, c.x, 1e-6f)
            << c.overstep_ms << " ms, local " << c.local << ", life " << (c.life ? int(*c.life) : -1);
        // Whatever is drawn must also be recorded as presented, because the next correction
        // measures its offset from that value.
        EXPECT_EQ(presented_of(world, e).x, world.get<engine::Transform>(e)->translation.x);
    }
}

TEST(PresentationTargets, ACorrectionHalvesEveryFifthOfASecondAndGoesAtOneMillimetre) {
    auto app = placing_app();
    auto& world = app->world();
    const engine::Entity e = placed(world, {0.0f, 0.0f}, {0.5f, 0.0f});
    world.insert(e, ClientPositionCorrection{9.0f, 9.0f});  // its value is not used, only its arrival
    // Twelve frames of a sixtieth make 0.2 s, one halving: the offset of 0.5 m becomes 0.25 m.
    for (int frame = 0; frame < 12; ++frame) app->update_by(kFrame);
    EXPECT_NEAR(presented_of(world, e).x, 0.25f, 1e-5f);
    // Once the easing has begun, the component holds the offset that is still left instead of the
    // value it arrived with.
    EXPECT_NEAR(world.get<ClientPositionCorrection>(e)->x, 0.25f, 1e-5f);

    float last = presented_of(world, e).x;
    int frames = 0;
    // `last` keeps the offset from before the latest frame, so after the loop it is the final one
    // for which the correction was kept. The limit of 1000 frames ends the test if the component
    // is not removed.
    while (world.has<ClientPositionCorrection>(e) && frames++ < 1000) {
        last = presented_of(world, e).x;
        app->update_by(kFrame);
    }
    EXPECT_GT(last, 1e-3f) << "kept while longer than 1 mm";
    EXPECT_LE(presented_of(world, e).x, 1e-3f) << "dropped in the frame it reached 1 mm";
    EXPECT_FALSE(world.has<ClientPositionCorrection>(e));

    // Farther than 1 m from the new target: the character jumps.
    const engine::Entity far = placed(world, {0.0f, 0.0f}, {1.2f, 0.0f});
    // An offset of 1.2 m exceeds the limit of 1 m, so there is no easing at all: the character
    // stands on its target within one frame and the component goes with it.
    world.insert(far, ClientPositionCorrection{});
    app->update_by(kFrame);
    EXPECT_EQ(presented_of(world, far), glm::vec2(0.0f));
    EXPECT_FALSE(world.has<ClientPositionCorrection>(far));
}

TEST(PresentationTargets, TheConnectionsEasingSettingsShapeTheCorrectionAndItEndsOnTime) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        float ratio;
        milliseconds period, duration;
        float rollback;  // metres between the drawn and the corrected position
        float after[3];  // drawn offset after 0.1, 0.2 and 0.5 s
    };
    // The offset after t is rollback * ratio^(t / period), and zero once the duration is reached.
    // With the first settings, 0.1 s gives 0.4 * 0.5^0.5 = 0.28284; lasting a full second, 0.5 s
    // gives 0.4 * 0.5^2.5 = 0.070711. A ratio of 1 holds 0.4 until its 300 ms are over, and a
    // duration of 150 ms removes the 0.2 that would be left at 0.2 s.
    for (const Case& c : {
             Case{"the connection's own",
                  0.5f,
                  milliseconds(200),
                  milliseconds(500),
                  0.4f,
                  {0.28284f, 0.2f, 0.0f}},
             Case{"the connection's own, a jump",
                  0.5f,
                  milliseconds(200),
                  milliseconds(500),
                  1.5f,
                  {0.0f, 0.0f, 0.0f}},
             Case{
                 "quarter per tenth", 0.25f, milliseconds(100), milliseconds(500), 0.8f, {0.2f, 0.05f, 0.0f}},
             Case{"a second long",
                  0.5f,
                  milliseconds(200),
                  milliseconds(1000),
                  0.4f,
                  {0.28284f, 0.2f, 0.070711f}},
             Case{"no decay, then exact",
                  1.0f,
                  milliseconds(200),
                  milliseconds(300),
                  0.4f,
                  {0.4f, 0.4f, 0.0f}},
             Case{"cut short", 0.5f, milliseconds(200), milliseconds(150), 0.4f, {0.28284f, 0.0f, 0.0f}},
         }) {
        auto app = placing_app();
        auto& world = app->world();
        engine::net::PredictionSettings settings;
        settings.correction_decay_ratio = c.ratio;
        settings.correction_decay_period = c.period;
        settings.correction_duration = c.duration;
        // The settings are a resource of the world and are put in before the first frame, so the
        // whole easing runs under them.
        world.insert_resource(settings);
        const engine::Entity e = placed(world, {0.0f, 0.0f}, {c.rollback, 0.0f});
        world.insert(e, ClientPositionCorrection{});
        int frame = 0;
        for (int i = 0; i < 3; ++i) {
            // With frames of 20 ms, the samples fall after 5, 10 and 25 frames. `frame` is
            // declared outside the loop and carries on, so each sample continues from the one
            // before.
            for (const int until = i == 0 ? 5 : i == 1 ? 10 : 25; frame < until; ++frame)
                app->update_by(milliseconds(20));
            EXPECT_NEAR(presented_of(world, e).x, c.after[i], 1e-5f) << c.name << ", sample " << i;
        }
        // An offset of zero must also mean that the component is gone; a correction still in
        // progress is allowed to keep it.
        if (c.after[2] == 0.0f) {
            EXPECT_FALSE(world.has<ClientPositionCorrection>(e)) << c.name;
        }
    }
}

TEST(PresentationTargets, OnlyTheNetworksWritesRestartTheEasing) {
    auto app = placing_app();
    auto& world = app->world();
    const engine::Entity e = placed(world, {0.0f, 0.0f}, {0.5f, 0.0f});
    world.insert(e, ClientPositionCorrection{});
    // The share that one frame leaves at a halving every 0.2 s: 2^(-1/12), about 0.944.
    const float decay = std::exp2(-(1.0f / 60.0f) / 0.2f);
    app->update_by(kFrame);
    float offset = 0.5f * decay;
    // The target runs on; an easing restarted by the system's own write would fold that run into the offset.
    for (int frame = 1; frame <= 5; ++frame) {
        world.get_mut<WorldPosition>(e)->x = 0.1f * static_cast<float>(frame);
        app->update_by(kFrame);
        offset *= decay;
        // The offset is measured from the moving target and must shrink by the same factor each
        // frame, however far the target has run.
        EXPECT_NEAR(presented_of(world, e).x - 0.1f * static_cast<float>(frame), offset, 1e-5f) << frame;
    }
    const float before = presented_of(world, e).x;
    // After six frames the character is drawn at about 0.5 + 0.5 * 0.707 = 0.854. Putting the
    // target back to 0 makes that whole distance the new offset, which is below the 1 m limit and
    // so is eased rather than jumped.
    world.get_mut<WorldPosition>(e)->x = 0.0f;
    world.insert(e, ClientPositionCorrection{});  // a new rollback
    app->update_by(kFrame);
    // The new offset is taken and decayed in the same frame, hence one factor of decay at once.
    EXPECT_NEAR(presented_of(world, e).x, before * decay, 1e-5f);
}

TEST(PresentationTargets, ArenasSortByHeightAndLeavingGivesTheDepthBack) {
    auto app = placing_app();
    auto& world = app->world();
    const engine::Entity e = placed(world, {-260.0f, 3.0f}, {-260.0f, 3.0f});
    world.get_mut<engine::Transform>(e)->translation.z = 0.7f;
    app->update_by(kFrame);
    // At this place the depth comes from the height: y = 3 gives -0.3, whatever depth the
    // character had before.
    EXPECT_FLOAT_EQ(world.get<engine::Transform>(e)->translation.z, -0.3f);
    ASSERT_TRUE(world.has<ArenaDepth>(e));
    // A second frame in the arena tempts the system to save again. It would then store -0.3 and
    // lose the 0.7 that has to be given back.
    app->update_by(kFrame);
    EXPECT_FLOAT_EQ(world.get<ArenaDepth>(e)->z, 0.7f) << "saved once";

    *world.get_mut<WorldPosition>(e) = {0.0f, 0.0f};
    app->update_by(kFrame);
    EXPECT_FLOAT_EQ(world.get<engine::Transform>(e)->translation.z, 0.7f);
    EXPECT_FALSE(world.has<ArenaDepth>(e));

    // A replicated position that is no number draws nowhere, and the frame goes on.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    *world.get_mut<WorldPosition>(e) = {nan, std::numeric_limits<float>::infinity()};
    app->update_by(kFrame);
    // A position that is not a number must not count as an arena, or a depth would be saved for
    // it.
    EXPECT_FALSE(world.has<ArenaDepth>(e));
}

TEST(PresentationTargets, RunnersRockInPhaseAndStandUprightWhenTheyStop) {
    auto app = placing_app();
    auto& world = app->world();
    const engine::Entity e = placed(world, {0.0f, 0.0f}, {0.0f, 0.0f});
    world.insert(e, zandrel_world_data::movement::RunState{false, true, false});
    app->update_by(kFrame);
    app->update_by(kFrame);
    // The expected angle uses the clock's own reading after the two frames, so the test does not
    // rely on how much time the first frame counts.
    const float s = static_cast<float>(world.resource<engine::VirtualTime>()->elapsed_seconds_f64());
    const float theta = 0.08f * std::sin(s * 2.0f * std::numbers::pi_v<float> * 8.0f);
    // Guards against a moment when the swing passes through zero, where a character that does not
    // rock at all would pass too.
    ASSERT_GT(std::abs(theta), 0.01f);
    // The angle read from the quaternion carries no direction, so it is compared with the size of
    // the expected swing.
    EXPECT_NEAR(glm::angle(world.get<engine::Transform>(e)->rotation), std::abs(theta), 1e-5f);

    world.get_mut<zandrel_world_data::movement::RunState>(e)->active = false;
    app->update_by(kFrame);
    // Exactly the identity: stopping resets the rotation in one frame instead of letting the swing
    // die away.
    EXPECT_EQ(world.get<engine::Transform>(e)->rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

// Eight swings a second repeat every eighth of a second, so after whole hours the rock is where it was
// at the start: a phase taken from the seconds in single precision strays by a hundredth of a radian.
TEST(PresentationTargets, TheRockIsAsSmoothAfterTenHoursAsAtTheStart) {
    // At 100 hours, 360000 s, neighbouring single-precision values lie 0.03125 s apart, which is a
    // quarter of a swing. The time therefore has to stay in double precision until the phase has
    // been reduced.
    for (const double hours : {1.0, 10.0, 100.0}) {
        for (const double offset : {0.0, 0.01, 0.03125, 0.1, 0.117}) {
            const double s = hours * 3600.0 + offset;
            // Whole hours hold a whole number of swings, 3600 * 8 each, so the expected angle
            // needs only the offset. At 0.03125 s, a quarter of a swing, it is the full 0.08.
            const auto expected = static_cast<float>(0.08 * std::sin(offset * 2.0 * std::numbers::pi * 8.0));
            EXPECT_NEAR(zandrel_client::presentation::run_rock_angle(s), expected, 1e-5f)
                << hours << " h + " << offset << " s";
        }
    }
}

TEST(PresentationTargets, HealthBarsShowTheClampedShareAndKeepTheirSizeWithoutHealth) {
    struct Case {
        std::optional<CharacterHealth> health;
        float x;
        float width;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The width is 0.8 times the share, and x is -0.4 plus half that width, which keeps the left
    // end fixed: 50 of 100 gives width 0.4 at x -0.2. 150 of 100 is clamped to a full bar. A
    // maximum of zero, or a value that is not a number on either side, shows an empty bar.
    for (const Case& c : {
             Case{CharacterHealth{5.0f, 0.0f}, -0.4f, 0.0f},
             Case{CharacterHealth{150.0f, 100.0f}, 0.0f, 0.8f},
             Case{CharacterHealth{50.0f, 100.0f}, -0.2f, 0.4f},
             Case{CharacterHealth{nan, 100.0f}, -0.4f, 0.0f},
             Case{CharacterHealth{50.0f, nan}, -0.4f, 0.0f},
             Case{std::nullopt, -0.4f, 0.8f},
         }) {
        auto app = placing_app();
        auto& world = app->world();
        const engine::Entity owner = placed(world, {0.0f, 0.0f}, {0.0f, 0.0f});
        // Without a health component the bar keeps the transform it was spawned with, which is
        // full width but still at x -0.4.
        if (c.health) world.insert(owner, *c.health);
        engine::Transform spawned = engine::Transform::from_xyz(-0.4f, 1.0f, 20.0f);
        spawned.scale = {0.8f, 0.06f, 1.0f};
        const engine::Entity bar = world.spawn_with(HealthBarFill{owner}, spawned);
        app->update_by(kFrame);
        const auto* t = world.get<engine::Transform>(bar);
        EXPECT_NEAR(t->translation.x, c.x, 1e-6f) << (c.health ? c.health->current : -1.0f);
        EXPECT_NEAR(t->scale.x, c.width, 1e-6f) << (c.health ? c.health->current : -1.0f);
    }
}

TEST(PresentationTargets, ANewCharacterGetsItsPivotBarVisualAndIconOnceEvenWhenUnknown) {
    LogCapture log;
    auto app = presentation_app();
    auto& world = app->world();
    app->update_by(kFrame);
    go_to(*app, ClientScreen::InGame);
    using zandrel_world_data::identity::SelectedCharacter;
    const engine::Entity known = world.spawn_with(SelectedCharacter{"hammerer"}, WorldPosition{2.0f, 1.0f});
    const engine::Entity unknown = world.spawn_with(SelectedCharacter{"nobody"}, WorldPosition{-1.0f, 0.0f});
    const engine::Entity empty = world.spawn_with(SelectedCharacter{""}, WorldPosition{0.0f, 0.0f});
    // The second of these frames is there to catch repeats: an extra bar or error line would show
    // up in the counts below.
    app->update_by(kFrame);
    app->update_by(kFrame);

    const auto& library = subzandrel_test::embedded_library();
    const auto hammerer = *zandrel_world_data::identity::CharacterId::from_text("hammerer");
    EXPECT_EQ(world.get<zandrel_client::tessary::BodyPivot>(known)->value, library.body_pivot(hammerer));
    EXPECT_TRUE(world.has<zandrel_client::tessary::CharacterVisual>(known));
    EXPECT_TRUE(world.has<zandrel_client::subzandrel::CharacterIcon>(known));
    // A key that the library does not know still gives a rendered character, with its pivot at
    // zero in place of one from the library.
    for (const engine::Entity e : {unknown, empty}) {
        EXPECT_TRUE(world.has<RenderedCharacter>(e));
        EXPECT_EQ(world.get<zandrel_client::tessary::BodyPivot>(e)->value, glm::vec2(0.0f));
    }
    // Two lines, one for each character without a manifest, although two frames have passed: the
    // failed visual is not tried again.
    EXPECT_EQ(log.lines("zandrel_client::presentation", engine::log::Level::Error),
              (std::vector<std::string>{
                  "cannot spawn Tessary player visual: missing validated character manifest",
                  "cannot spawn Tessary player visual: missing validated character manifest"}));

    int bars = 0;
    for (auto [e, fill, sprite, transform] : world.query<engine::Entity, const HealthBarFill&,
                                                         const engine::Sprite&, const engine::Transform&>()) {
        ++bars;
        EXPECT_EQ(world.get<engine::Parent>(e)->entity, fill.owner);
        EXPECT_EQ(sprite.colour, engine::Colour::srgb(0.85f, 0.12f, 0.08f));
        EXPECT_EQ(sprite.custom_size, glm::vec2(1.0f, 1.0f));
        EXPECT_EQ(transform.translation.z, 20.0f);
        // None of the three has a health component, so the bar still shows its spawn scale, the
        // 0.8 that the health cases start from.
        EXPECT_EQ(transform.scale, glm::vec3(0.8f, 0.06f, 1.0f));
        // Only the known character's bar height can be compared with the library's value for its
        // id.
        if (fill.owner == known) {
            EXPECT_EQ(transform.translation.y, library.health_bar_offset_y(hammerer));
        }
    }
    EXPECT_EQ(bars, 3) << "one bar each, spawned once";
}

}  // namespace

// The assembled application without a display: the window settings, the resources in place, the start
// state and the session, a frame that runs, and the clocks at several tick rates.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/time_sync.hpp"
#include "engine/render/colour.hpp"
#include "engine/window/window.hpp"
#include "startup_fixture.hpp"
#include "zandrel_client/app/assembly.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/ground_pass/ground_pass.hpp"
#include "zandrel_client/input/input_plugin.hpp"
#include "zandrel_client/presentation/selection.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"
#include "zandrel_world_data/respawn.hpp"

namespace {

using namespace startup_test;
using zandrel_client::session::ClientScreen;
using zandrel_client::session::ClientSession;

// Builds the whole client from test start values and inspects the resulting world. The first three
// tests share this fixture, while the later ones build their own app because they need another
// environment or configuration. Many checks read resources straight after the build; those that
// depend on the schedule first advance the app by one fixed step. The log sink is cleared at the
// end so that it does not carry over into the next test.
struct Assembled : ::testing::Test {
    std::unique_ptr<engine::App> app;

    void SetUp() override {
        // The id 31 and the average network profile are read back from the session in a later
        // test, which shows that start values reach it.
        auto values = start({"31"}, {{"ZANDREL_NETWORK_SIMULATION", "average"}});
        ASSERT_TRUE(values) << outcome(values);
        const auto options = quiet_app_options(true);
        auto built = zandrel_client::app::build_client_app(std::move(values).value(), options);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the app
        // pointer without checking it.
        ASSERT_TRUE(built) << built.error().diagnostic;
        app = std::move(built).value();
    }
    void TearDown() override { engine::log::set_sink(nullptr); }
    engine::World& world() { return app->world(); }
};

TEST_F(Assembled, OpensTheGameWindowWithItsSettings) {
    // The window is an entity in the world, so its settings can be checked without opening a real
    // one.
    const engine::Entity primary = engine::primary_window(world());
    ASSERT_FALSE(primary.is_null());
    const engine::Window* window = world().get<engine::Window>(primary);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title, "Quillmere");
    EXPECT_EQ(window->logical_width, 1024u);
    EXPECT_EQ(window->logical_height, 640u);
    EXPECT_TRUE(window->resizable);
    EXPECT_EQ(window->present_mode, engine::PresentMode::AutoVsync);
    EXPECT_FALSE(window->scale_factor_override.has_value());
    ASSERT_TRUE(world().has_resource<engine::ClearColour>());
    EXPECT_EQ(world().resource<engine::ClearColour>()->colour, engine::Colour::black());
}

TEST_F(Assembled, HoldsTheRulesTheViewAndTheGamepads) {
    // Exact float equality holds only if the app does the same single-precision division, 1 over
    // 60; a step derived by another route could differ in the last bit.
    EXPECT_EQ(world().resource<zandrel_simulation::MovementStep>()->seconds_per_tick, 1.0f / 60.0f);
    EXPECT_EQ(world().resource<zandrel_subzandrel::movement::TileStepRules>()->step_ticks, 14);
    EXPECT_TRUE(world().has_resource<zandrel_subzandrel::jump::JumpRules>());
    EXPECT_TRUE(world().has_resource<zandrel_simulation::ExertionRules>());
    EXPECT_TRUE(world().has_resource<zandrel_simulation::MageAttackRules>());
    EXPECT_EQ(world().resource<zandrel_client::hammer::HammerPresentationRules>()->turn_ticks, 9u);
    EXPECT_TRUE(world().has_resource<zandrel_content::derived::HammerCombatGeometry>());
    EXPECT_TRUE(world().has_resource<zandrel_content::derived::CharacterCollisionGeometryCatalog>());
    EXPECT_TRUE(world().has_resource<zandrel_content::manifest::RuntimeContent>());
    EXPECT_EQ(*world().resource<zandrel_client::presentation::CameraView>(),
              (zandrel_client::presentation::CameraView{21, 13}));
    const auto* spawn = world().resource<zandrel_world_data::respawn::SpawnLayout>();
    ASSERT_NE(spawn, nullptr);
    EXPECT_EQ(spawn->positions, (std::vector<zandrel_world_data::movement::WorldPosition>{{0.0f, 0.0f}}));
    EXPECT_TRUE(world().has_resource<zandrel_client::controller::ControllerInput>());
    // A second has 1,000,000,000 ns, and a sixtieth of it is 16,666,666.67, rounded to the nearest
    // whole nanosecond.
    EXPECT_EQ(world().resource<engine::FixedTime>()->timestep().count(), 16'666'667);
    EXPECT_TRUE(world().has_resource<zandrel_client::input::ClientInputFocus>());
    EXPECT_TRUE(world().has_resource<zandrel_network::ClientPlayerInput>());
    EXPECT_TRUE(world().has_resource<zandrel_client::subzandrel::ActiveView>());
    // Still zero because no frame has run since the build.
    EXPECT_EQ(world().resource<zandrel_client::subzandrel::ViewStep>()->value, 0u);
}

TEST_F(Assembled, StartsOnTheSelectionScreenWithAFreshSessionCarryingTheMapHash) {
    // One step of the fixed clock, so that the start-up work and the first state are in place
    // before they are read.
    app->update_by(engine::Duration{16'666'667});
    EXPECT_EQ(world().resource<engine::State<ClientScreen>>()->get(), ClientScreen::CharacterSelection);
    const ClientSession* session = world().resource<ClientSession>();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->endpoint.map_hash, zandrel_subzandrel::world_map::MAP_HASH);
    // Without this the comparison above would also pass if both hashes were zero.
    EXPECT_NE(session->endpoint.map_hash, 0u);
    EXPECT_EQ(session->client_id, 31u);
    EXPECT_FALSE(session->selected_character.has_value());
    EXPECT_FALSE(session->joining);
    EXPECT_EQ(session->interpolation_ratio, 2.0f);
    EXPECT_EQ(session->network_profile, zandrel_network::NetworkSimulationProfile::Average);
    EXPECT_EQ(session->endpoint.server, engine::net::SocketAddress::v4(127, 0, 0, 1, 5000));
    EXPECT_EQ(zandrel_client::session::screen_name(ClientScreen::InGame), "InGame");

    // The drawing side is in place: one presentation camera and a button per character of the library.
    EXPECT_EQ((world()
                   .query<engine::Entity, engine::With<zandrel_client::presentation::PresentationCamera>>()
                   .count()),
              1u);
    // The expected count comes from the library itself, so adding a character does not break the
    // test.
    EXPECT_EQ((world().query<const zandrel_client::presentation::SelectionButton&>().count()),
              world().resource<zandrel_client::tessary::CharacterAssetLibrary>()->ids().size());
    EXPECT_TRUE(world().has_resource<engine::AssetStore<zandrel_client::ground::GroundMaterial>>());
    EXPECT_TRUE(
        world().has_resource<engine::AssetStore<zandrel_client::projection::ProjectionDepthMaterial>>());
}

// The environment handed to the assembly decides the multisampling and the ground's scale, as it decides
// every other setting; the process's own (where neither is set) is not read for them.
TEST(AssembledEnvironment, ChoosesTheMultisamplingAndTheGroundScale) {
    auto values = start({"31"});
    ASSERT_TRUE(values) << outcome(values);
    auto options = quiet_app_options(true);
    // Only the named settings exist in this environment; other names come back empty, as if unset.
    options.env = [](std::string_view name) -> std::optional<std::string> {
        // This path is not a directory, so no log files can be created under it.
        if (name == "ZANDREL_LOG_DIR") return "/dev/null";
        if (name == "ZANDREL_MSAA") return "2";
        if (name == "ZANDREL_GROUND_SCALE") return "0.5";
        return std::nullopt;
    };
    auto built = zandrel_client::app::build_client_app(std::move(values).value(), options);
    ASSERT_TRUE(built) << built.error().diagnostic;
    // The app belongs to the result object, which therefore has to outlive this reference.
    engine::App& app = **built;
    app.update_by(engine::Duration{16'666'667});
    EXPECT_EQ(app.world().resource<zandrel_client::ground_pass::GroundPass>()->scale, 0.5f);
    // Asks for the one presentation camera, so the check below fails if the query does not yield a
    // single match.
    const auto camera = app.world()
                            .query<const engine::RenderCamera&,
                                   engine::With<zandrel_client::presentation::PresentationCamera>>()
                            .single();
    ASSERT_TRUE(camera.has_value());
    // An unset variable would give 4 samples, so 2 proves that the supplied environment was read.
    EXPECT_EQ(std::get<0>(*camera).msaa_samples, 2u);
    engine::log::set_sink(nullptr);
}

// The tick rate reaches every clock from one place: the fixed clock steps at the rules' tick, the
// networking layer ticks and extrapolates at the same step, and the snapshot interval is one over the
// snapshot rate (not a count of ticks), so it lies within a nanosecond per tick of a whole number of ticks.
TEST(AssembledClock, TheFixedStepTheNetworkingAndTheRulesFollowOneTickRate) {
    // The expected durations are written out, not computed, so a rounding change in the app shows
    // up. At 30 Hz a tick is 33,333,333.3 ns and rounds down; a 15 Hz snapshot is 66,666,666.7 ns
    // and rounds up. At 64 Hz both divide evenly.
    struct Case {
        std::uint32_t rate, snapshot_hz;
        std::int64_t tick_ns, snapshot_ns;
    };
    for (const Case& c : {Case{30, 15, 33'333'333, 66'666'667}, Case{60, 30, 16'666'667, 33'333'333},
                          Case{64, 32, 15'625'000, 31'250'000}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz");
        std::string config(zandrel_configs::embedded_text());
        // Both search texts are 21 characters long, which is the length replaced. They must occur
        // in the embedded configuration exactly as written: if one is not found, replace throws
        // out_of_range.
        config.replace(config.find("ticks_per_second = 60"), 21,
                       "ticks_per_second = " + std::to_string(c.rate));
        config.replace(config.find("snapshot_send_hz = 30"), 21,
                       "snapshot_send_hz = " + std::to_string(c.snapshot_hz));
        auto values = start({"31"}, {}, config);
        ASSERT_TRUE(values) << outcome(values);
        auto built =
            zandrel_client::app::build_client_app(std::move(values).value(), quiet_app_options(true));
        ASSERT_TRUE(built) << built.error().diagnostic;
        engine::App& app = **built;
        const engine::World& w = app.world();

        // Taken from the running app and reused below, so the other clocks are compared with the
        // actual step and not with a second calculation.
        const engine::Duration step = w.resource<engine::FixedTime>()->timestep();
        EXPECT_EQ(step.count(), c.tick_ns);
        EXPECT_EQ(w.resource<zandrel_subzandrel::movement::TileStepRules>()->ticks_per_second, c.rate);
        EXPECT_EQ(w.resource<zandrel_subzandrel::jump::JumpRules>()->ticks_per_second, c.rate);
        EXPECT_EQ(w.resource<zandrel_simulation::MovementStep>()->seconds_per_tick,
                  1.0f / static_cast<float>(c.rate));

        const auto* sync = w.resource<engine::net::TimeSyncConfig>();
        ASSERT_NE(sync, nullptr);
        EXPECT_EQ(sync->tick, step);
        EXPECT_EQ(sync->snapshot_interval.count(), c.snapshot_ns);
        // Whole-number division, exact here because each case has two ticks per snapshot.
        const auto ticks_per_snapshot = static_cast<std::int64_t>(c.rate / c.snapshot_hz);
        // Rounding each duration separately leaves a small gap. At 60 Hz two ticks make 33,333,334
        // ns against a snapshot of 33,333,333 ns, so they differ by 1 where 2 is allowed; at 64 Hz
        // the difference is 0.
        EXPECT_LE(std::abs(sync->snapshot_interval.count() - ticks_per_snapshot * step.count()),
                  ticks_per_snapshot);
        // The extrapolation limit is two snapshot intervals, 66,666,666 ns at 60 Hz.
        EXPECT_EQ(*w.resource<zandrel_network::RemoteExtrapolationConfig>(),
                  (zandrel_network::RemoteExtrapolationConfig{step, 2 * sync->snapshot_interval}));

        // One frame of one step runs exactly one fixed tick.
        app.update_by(step);
        // A count of one also shows that building the app ran no fixed tick of its own.
        EXPECT_EQ(w.resource<engine::FixedTime>()->tick_count(), 1u);
    }
    engine::log::set_sink(nullptr);
}

}  // namespace

// The predicting tick in the assembled client: where the input copy sits, and that nothing of it runs
// before time sync has placed the input timeline.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.hpp"
#include "startup_fixture.hpp"
#include "zandrel_client/prediction/prediction_plugin.hpp"
#include "zandrel_world_data/input.hpp"

namespace {

using namespace startup_test;
namespace in = zandrel_world_data::input;

// Each test gets its own fully built client app. `app` stays null until SetUp has finished, and a
// failed ASSERT there skips the test body, so `world()` may dereference it unchecked.
struct Predicting : ::testing::Test {
    std::unique_ptr<engine::App> app;
    void SetUp() override {
        auto values = start({"31"});
        ASSERT_TRUE(values) << outcome(values);
        auto built =
            zandrel_client::app::build_client_app(std::move(values).value(), quiet_app_options(true));
        ASSERT_TRUE(built) << built.error().diagnostic;
        app = std::move(built).value();
    }
    // The sink is set through a free function and not through the app, so destroying the app would
    // not reset it. GoogleTest calls TearDown even when SetUp failed half way.
    void TearDown() override { engine::log::set_sink(nullptr); }
    engine::World& world() { return app->world(); }
    // Reads the tick at which the entity's T was last marked as written. The entity must have a T,
    // because the column is dereferenced without a check.
    template <class T>
    engine::Tick changed(engine::Entity e) {
        return world().column(engine::detail::type_id<T>())->changed_tick(e.index);
    }
};

TEST_F(Predicting, CopiesTheInputThenSwitchesGridIntentsOffBeforeTheGameplayStep) {
    auto order = app->system_order(engine::FixedUpdate);
    ASSERT_TRUE(order) << order.error();
    // Finds the first system whose name contains the text, so the text must not also be part of an
    // earlier system's name. A missing name yields the size of the order, and only the EXPECT_NE
    // reports it.
    auto at = [&](std::string_view name) {
        const auto it = std::find_if(order->begin(), order->end(),
                                     [&](const std::string& s) { return s.find(name) != std::string::npos; });
        EXPECT_NE(it, order->end()) << name;
        return it - order->begin();
    };
    EXPECT_LT(at("apply_tick_player_input"), at("clear_grid_intents"));
    EXPECT_LT(at("clear_grid_intents"), at("update_gaze_direction"));
    EXPECT_EQ(zandrel_network::to_string(zandrel_client::prediction::PredictionSet::PrepareInput),
              "PrepareInput");
}

TEST_F(Predicting, WritesEveryIntentOnEverySyncedTickAndNoneBefore) {
    in::PlayerInput input;
    input.movement = {1.0f, 0.0f};
    input.attack.pressed = true;
    const engine::Entity me =
        world().spawn_with(zandrel_network::PlayerInputState{input}, in::MovementIntent{}, in::GazeIntent{},
                           in::AttackIntent{}, in::AttackSecondaryIntent{}, in::RunIntent{}, in::DashIntent{},
                           in::JumpIntent{}, in::FlyIntent{}, in::PortalIntent{}, in::DeathConfirmIntent{});
    const engine::Duration tick = world().resource<engine::FixedTime>()->timestep();
    // The input already holds a movement of {1, 0}, so an intent that is still at its default
    // after two ticks shows that the copy did not run.
    app->update_by(tick);
    app->update_by(tick);
    EXPECT_EQ(*world().get<in::MovementIntent>(me), in::MovementIntent{}) << "unsynced, no input is applied";

    // Raising the flag by hand replaces a real time sync; a single tick must then be enough for
    // the copy.
    world().resource<engine::net::InputTimelineSync>()->synced = true;
    app->update_by(tick);
    EXPECT_EQ(*world().get<in::MovementIntent>(me), input.movement);
    EXPECT_EQ(*world().get<in::AttackIntent>(me), input.attack);

    // An idle tick rewrites all ten, equal or not.
    world().insert(me, zandrel_network::PlayerInputState{});
    world().insert(me, in::MovementIntent{});  // already what the idle input says
    // Read after both inserts, so their own marks cannot be later than `before`. Only a write made
    // during the coming update passes the strict comparison.
    const engine::Tick before = world().change_tick();
    app->update_by(tick);
    for (const engine::Tick t :
         {changed<in::MovementIntent>(me), changed<in::GazeIntent>(me), changed<in::AttackIntent>(me),
          changed<in::AttackSecondaryIntent>(me), changed<in::RunIntent>(me), changed<in::DashIntent>(me),
          changed<in::JumpIntent>(me), changed<in::FlyIntent>(me), changed<in::PortalIntent>(me),
          changed<in::DeathConfirmIntent>(me)})
        EXPECT_GT(t, before);
}

}  // namespace

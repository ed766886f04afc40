// The assembled client with its real SDL window on a display: focus and keys pushed onto SDL's own queue
// reach the player's input through the window pump exactly as a player's would.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "../tests/startup_fixture.hpp"
#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/app/assembly.hpp"
#include "zandrel_client/input/input_plugin.hpp"
#include "zandrel_network/client_transport.hpp"

namespace {

using zandrel_world_data::input::MovementIntent;

struct RealWindow : ::testing::Test {
    std::unique_ptr<engine::App> app;
    std::uint32_t window_id = 0;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl tests run under Xvfb";
        auto values = startup_test::start({"31"});
        ASSERT_TRUE(values) << startup_test::outcome(values);
        const auto options = startup_test::quiet_app_options(false);
        auto built = zandrel_client::app::build_client_app(std::move(values).value(), options);
        ASSERT_TRUE(built) << built.error().diagnostic;
        app = std::move(built).value();
        const engine::NativeWindow* native = app->world().resource<engine::NativeWindow>();
        ASSERT_NE(native, nullptr);
        ASSERT_FALSE(native->headless());
        window_id = SDL_GetWindowID(static_cast<SDL_Window*>(native->sdl_window()));
        ASSERT_NE(window_id, 0u) << SDL_GetError();
        // The window's own map, expose and any focus the server hands out are taken before the test's
        // events, so that only those decide the focus.
        for (int i = 0; i < 5; ++i) app->update();
    }
    void TearDown() override {
        app.reset();
        engine::log::set_sink(nullptr);
    }

    void push(const SDL_Event& e) { engine::push_event(app->world(), e); }
    void focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window_id;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        push(e);
    }
    void key_down(SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = window_id;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        push(e);
    }
    MovementIntent movement() {
        return app->world().resource<zandrel_network::ClientPlayerInput>()->input.movement;
    }
};

TEST_F(RealWindow, FocusAndKeysPushedThroughThePumpMoveDiagonallyUntilFocusIsLost) {
    // The server may have given the new window focus already: take it away first, so that the pushed
    // gain is what lets the keys through.
    focus(false);
    app->update();
    ASSERT_FALSE(app->world().resource<zandrel_client::input::ClientInputFocus>()->focused);

    focus(true);
    key_down(SDL_SCANCODE_W);
    key_down(SDL_SCANCODE_D);
    app->update();
    EXPECT_EQ(movement(), (MovementIntent{0.70710677f, 0.70710677f}));

    // Held keys keep the direction from frame to frame.
    app->update();
    EXPECT_EQ(movement(), (MovementIntent{0.70710677f, 0.70710677f}));

    focus(false);
    app->update();
    EXPECT_EQ(movement(), MovementIntent{});

    // Keys pressed while another window has focus are not the game's.
    key_down(SDL_SCANCODE_W);
    app->update();
    EXPECT_EQ(movement(), MovementIntent{});
}

}  // namespace

// The window plugin on a real display (Xvfb): sizes and scale factor, events pushed onto SDL's own queue,
// and SDL's error text when video cannot start.
#include "engine/ecs/ecs.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Opens WindowPlugin with real SDL video and checks what it leaves in the world, then makes video
// fail and checks the error. Both tests call try_build, which returns the failure as a value,
// where build would log it and end the app.
TEST(SdlWindow, OpensWithItsSizeAndCountsPushedEventsLikeRealOnes) {
    engine::App app;
    engine::WindowPlugin plugin;
    plugin.primary.title = "Quillmere test";
    auto opened = plugin.try_build(app);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    const auto* native = app.world().resource<engine::NativeWindow>();
    ASSERT_NE(native, nullptr);
    EXPECT_FALSE(native->headless());
    EXPECT_NE(native->gl_context(), nullptr);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_RETURN;
    // Pushed before the update because the pump drains the queue at the start of the frame, and
    // just_pressed holds for that frame only.
    engine::push_event(app.world(), key);
    app.update_by(engine::Duration{0});

    const engine::Entity w = engine::primary_window(app.world());
    ASSERT_FALSE(w.is_null());
    const engine::Window& window = *app.world().get<engine::Window>(w);
    EXPECT_EQ(window.logical_width, 1024u);
    EXPECT_EQ(window.logical_height, 640u);
    EXPECT_FLOAT_EQ(window.scale_factor(),
                    static_cast<float>(window.physical_width) / static_cast<float>(window.logical_width));
    EXPECT_TRUE(app.world().resource<engine::KeyboardInput>()->just_pressed(engine::KeyCode::Enter))
        << "keys come from events, so pushed ones count";
    // The interval in use depends on the driver, so only its range is checked.
    EXPECT_GE(native->swap_interval(), -1);
    EXPECT_LE(native->swap_interval(), 1);
}

TEST(SdlWindow, NoVideoIsAnErrorWithSdlsText) {
    ::setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    engine::App app;
    // The bogus driver name is set only around this call, so later tests in the process can still
    // open a window.
    auto opened = engine::WindowPlugin{}.try_build(app);
    ::unsetenv("SDL_VIDEODRIVER");
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error().message.find("video could not be initialised: "), std::string::npos)
        << opened.error().message;
    // Being longer than the prefix shows that SDL's own text follows it.
    EXPECT_GT(opened.error().message.size(), std::string("video could not be initialised: ").size());
    EXPECT_TRUE(engine::primary_window(app.world()).is_null());
}

}  // namespace

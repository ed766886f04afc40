// The UI behind a window: the viewport follows the primary window's drawable size and scale factor.
#include "ui_fixture.hpp"

namespace {

using namespace ui_test;

// Compares UiViewport with the window's size and scale after a frame, and again after an injected
// resize. Without a window plugin, the value set by hand must survive the frame.
TEST(UiViewport, FollowsThePrimaryWindow) {
    UiApp ui = UiApp::windowed(800, 600, 2.0f);
    const engine::Entity half = ui.node(sized(Val::percent(50), Val::px(10)));
    ui.frame();
    const UiViewport& v = *ui.world().resource<UiViewport>();
    EXPECT_EQ(v, (UiViewport{800, 600, 2.0f}));
    // Percentages take the viewport's 800 as it is (400), while px values are scaled: 10 × 2 = 20.
    EXPECT_EQ(ui.computed(half).width, 400.0f);
    EXPECT_EQ(ui.computed(half).height, 20.0f);

    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.data1 = 1000;
    resized.window.data2 = 500;
    ui.push(resized);
    ui.frame();
    EXPECT_EQ(*ui.world().resource<UiViewport>(), (UiViewport{1000, 500, 2.0f}));
    EXPECT_EQ(ui.computed(half).width, 500.0f);
}

TEST(UiViewport, StaysAsSetWithoutAWindow) {
    UiApp ui(300, 200, 1.5f);
    ui.frame();
    EXPECT_EQ(*ui.world().resource<UiViewport>(), (UiViewport{300, 200, 1.5f}));
}

}  // namespace

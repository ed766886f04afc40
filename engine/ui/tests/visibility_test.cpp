// Hidden nodes: the render layer's Visibility on UI nodes, where a hidden ancestor hides everything below it;
// a hidden node keeps its place in the layout but is neither drawn nor hit-tested.
#include "engine/render/visibility.hpp"
#include "ui_fixture.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace ui_test;
using engine::Entity;
using engine::Visibility;

// Checks hiding from three sides after the same frames: membership in UiStack, colours in ImGui's
// vertex data, and the button's response to the mouse. Panel builds the tree and runs a first
// frame in its constructor, so a test can read results at once. drawn_in looks for an exact vertex
// colour, which works because the panel and the button each have a colour of their own. Missing
// draw data counts as not drawn.
bool drawn_in(UiApp& ui, ImU32 colour) {
    const ImDrawData* data = ui.world().resource<UiContext>()->draw_data();
    if (data == nullptr) return false;
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
            if (v.col == colour) return true;
    return false;
}

// A grey panel with a red 100 × 100 button in its top-left corner.
struct Panel {
    // The headless window is needed for the mouse: pushed SDL events reach the UI through its
    // pump.
    UiApp ui = UiApp::windowed(1024, 640, 1.0f);
    Entity panel, button;
    int activations = 0;

    // An empty optional leaves the Visibility component off the entity, which is a different case
    // from inserting Inherited.
    Panel(std::optional<Visibility> panel_visibility, std::optional<Visibility> button_visibility,
          bool lifted) {
        panel = ui.node(sized(Val::px(400), Val::px(300)));
        ui.world().insert(panel, BackgroundColour{{0.5f, 0.5f, 0.5f, 1}});
        button = ui.node(sized(Val::px(100), Val::px(100)), panel);
        ui.world().insert(button, Button{});
        ui.world().insert(button, BackgroundColour{{1, 0, 0, 1}});
        if (lifted) ui.world().insert(button, GlobalZIndex{5});
        if (panel_visibility) ui.world().insert(panel, *panel_visibility);
        if (button_visibility) ui.world().insert(button, *button_visibility);
        // The observer keeps `this`, so a Panel must stay where it was built; both tests hold it
        // as a local.
        ui.app.add_observer([this](engine::Observed<ButtonActivated>) { ++activations; });
        ui.frame();
    }
    bool stacked(Entity e) {
        const auto& s = ui.world().resource<UiStack>()->entities;
        return std::find(s.begin(), s.end(), e) != s.end();
    }
    // Press and release are pumped in one frame. By its end `held` is clear again, while `pressed`
    // and `released` both have the button's bit.
    void click(int x, int y) {
        ui.push(mouse(Pointer::Press, x, y));
        ui.push(mouse(Pointer::Release, x, y));
        ui.frame();
    }
};

const ImU32 kRed = IM_COL32(255, 0, 0, 255);
// The panel's 0.5 becomes 0.5 × 255 = 127.5, rounded to 128. Change a background colour and its
// constant together, or drawn_in finds nothing.
const ImU32 kGrey = IM_COL32(128, 128, 128, 255);

TEST(HiddenNodes, AreNeitherDrawnNorHitTestedAndAHiddenAncestorWins) {
    const std::optional<Visibility> none;
    struct Case {
        const char* name;
        std::optional<Visibility> panel;
        std::optional<Visibility> button;
        bool lifted;
        bool panel_shown;
        bool button_shown;
    };
    // The lifted rows give the button a GlobalZIndex: a place of its own in the stacking order
    // must not free it from a hidden parent.
    const Case cases[] = {
        {"no visibility at all", none, none, false, true, true},
        {"inherited below visible", Visibility::Visible, Visibility::Inherited, false, true, true},
        {"hidden itself", none, Visibility::Hidden, false, true, false},
        {"visible never overrides a hidden parent", Visibility::Hidden, Visibility::Visible, false, false,
         false},
        {"a lifted child of a hidden parent", Visibility::Hidden, none, true, false, false},
        {"a lifted child hidden itself", none, Visibility::Hidden, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Panel for each case starts the activation count at 0 and carries over no hover
        // state.
        Panel p(c.panel, c.button, c.lifted);
        EXPECT_EQ(p.stacked(p.panel), c.panel_shown);
        EXPECT_EQ(p.stacked(p.button), c.button_shown);
        EXPECT_EQ(drawn_in(p.ui, kGrey), c.panel_shown);
        EXPECT_EQ(drawn_in(p.ui, kRed), c.button_shown);
        // Hidden, it still holds its place: layout is the same either way.
        EXPECT_EQ(p.ui.computed(p.button).width, 100.0f);

        // The point (50, 50) lies inside both the 100 × 100 button and the panel. The move is only
        // queued here; click() runs the frame that handles all three events.
        p.ui.push(mouse(Pointer::Move, 50, 50));
        p.click(50, 50);
        EXPECT_EQ(p.activations, c.button_shown ? 1 : 0);
        EXPECT_EQ(p.ui.world().get<Hovered>(p.button)->hovered, c.button_shown);
    }
}

TEST(HiddenNodes, ToggleBackAndForthFrameByFrame) {
    Panel p(std::nullopt, std::nullopt, false);
    for (const Visibility v :
         {Visibility::Hidden, Visibility::Inherited, Visibility::Hidden, Visibility::Visible}) {
        p.ui.world().insert(p.panel, v);
        p.ui.frame();
        // The panel has no parent, so Inherited has nothing hidden above it and counts as shown.
        const bool shown = v != Visibility::Hidden;
        EXPECT_EQ(drawn_in(p.ui, kRed), shown) << static_cast<int>(v);
        p.click(50, 50);
    }
    // Only the clicks under Inherited and Visible count; those made while the panel was hidden are
    // not delivered later.
    EXPECT_EQ(p.activations, 2);
}

}  // namespace

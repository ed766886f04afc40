// Buttons: hover flag, pressed marker and activation from the window's pointer events (SDL mouse events
// through a headless window), hit-tested on the laid-out nodes.
#include "ui_fixture.hpp"

#include <vector>

namespace {

using namespace ui_test;
using engine::Entity;

// Leaves the button argument of mouse() at its default; the right-button cases call mouse()
// directly.
SDL_Event at(Pointer what, int x, int y) { return mouse(what, x, y); }

// Two 200 × 100 buttons side by side at the top-left of the window; sizes are logical pixels.
struct Buttons {
    UiApp ui;
    // In logical pixels a covers x 0 to 200 and b x 200 to 400, both y 0 to 100. The pointer
    // positions in the tests rely on this.
    Entity a, b;
    // Activations of either button in order of arrival, so comparing the whole vector checks both
    // the count and the target.
    std::vector<Entity> activated;

    // The window grows with the scale, 2048 × 1280 at scale 2, so its logical size stays 1024 ×
    // 640 and the same pointer positions apply.
    explicit Buttons(float scale = 1.0f)
        : ui(UiApp::windowed(static_cast<std::uint32_t>(1024 * scale),
                             static_cast<std::uint32_t>(640 * scale), scale)) {
        const Entity root = ui.node(sized(Val::percent(100), Val::percent(100), FlexDirection::Row));
        a = button(root);
        b = button(root);
        // The observer keeps `this`, so a Buttons object must stay where it was built: a copy or
        // move would still record into the old one.
        ui.app.add_observer([this](engine::Observed<ButtonActivated> t) { activated.push_back(t->button); });
        ui.frame();  // hit-testing uses the layout the player has seen
    }
    Entity button(Entity parent) {
        const Entity e = ui.node(sized(Val::px(200), Val::px(100)), parent);
        ui.world().insert(e, Button{});
        // A label over the button must not take the pointer from it.
        ui.text(Node{}, UiText{"label", 16.0f}, e);
        return e;
    }
    // Dereferences without a check, so e must carry Hovered, which the plugin requires of each
    // Button.
    bool hovered(Entity e) { return ui.world().get<Hovered>(e)->hovered; }
    // Pressed is a marker whose presence is the state, unlike Hovered, which stays on the button
    // and holds a flag.
    bool pressed(Entity e) { return ui.world().has<Pressed>(e); }
    // Only queues the events. The caller runs a frame afterwards, so everything passed in one call
    // is handled in the same frame.
    void pointer(const std::vector<SDL_Event>& events) {
        for (const SDL_Event& e : events) ui.push(e);
    }
};

TEST(Button, ActivatesOnlyWhenPressAndReleaseAreOverIt) {
    struct Case {
        const char* name;
        float scale;
        // One inner list per frame, which separates a press and release within one frame from the
        // same pair spread over two.
        std::vector<std::vector<SDL_Event>> frames;
        int activations_of_a;
    };
    // The point 199,99 is just inside a's far corner, 250,50 is in b, and 50,300 and 500,500 miss
    // both buttons. At scale 2 the logical point 150,90 is physical 300,180, inside a's 400 × 200
    // box.
    const Case cases[] = {
        {"press and release inside, one frame",
         1,
         {{at(Pointer::Press, 50, 50), at(Pointer::Release, 60, 60)}},
         1},
        {"press and release inside, two frames",
         1,
         {{at(Pointer::Press, 50, 50)}, {at(Pointer::Release, 199, 99)}},
         1},
        {"released over the neighbour",
         1,
         {{at(Pointer::Press, 50, 50)}, {at(Pointer::Release, 250, 50)}},
         0},
        {"pressed outside", 1, {{at(Pointer::Press, 500, 500)}, {at(Pointer::Release, 50, 50)}}, 0},
        {"released outside every node",
         1,
         {{at(Pointer::Press, 50, 50)}, {at(Pointer::Release, 50, 300)}},
         0},
        {"pointer left in between",
         1,
         {{at(Pointer::Press, 50, 50)}, {at(Pointer::Leave, 0, 0)}, {at(Pointer::Release, 50, 50)}},
         0},
        {"logical pointer on a doubled layout",
         2,
         {{at(Pointer::Press, 150, 90), at(Pointer::Release, 150, 90)}},
         1},
        {"right button pressed and released inside",
         1,
         {{mouse(Pointer::Press, 50, 50, SDL_BUTTON_RIGHT),
           mouse(Pointer::Release, 50, 50, SDL_BUTTON_RIGHT)}},
         0},
        {"a right click during a left press neither ends nor adds one",
         1,
         {{at(Pointer::Press, 50, 50), mouse(Pointer::Press, 250, 50, SDL_BUTTON_RIGHT)},
          {mouse(Pointer::Release, 250, 50, SDL_BUTTON_RIGHT), at(Pointer::Release, 50, 50)}},
         1},
        {"twice",
         1,
         {{at(Pointer::Press, 5, 5), at(Pointer::Release, 5, 5)},
          {at(Pointer::Press, 5, 5), at(Pointer::Release, 5, 5)}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case, so no press or hover state carries over.
        Buttons ui(c.scale);
        for (const auto& events : c.frames) {
            ui.pointer(events);
            ui.ui.frame();
        }
        // Expects that many copies of a and nothing else, so a count of 0 also rules out an
        // activation of b.
        EXPECT_EQ(ui.activated, std::vector<Entity>(static_cast<std::size_t>(c.activations_of_a), ui.a));
        EXPECT_FALSE(ui.pressed(ui.a));
        EXPECT_FALSE(ui.pressed(ui.b));
    }
}

TEST(Button, HoverAndPressedFollowThePointer) {
    Buttons ui;
    EXPECT_FALSE(ui.hovered(ui.a));

    ui.pointer({at(Pointer::Move, 20, 20)});
    ui.ui.frame();
    EXPECT_TRUE(ui.hovered(ui.a));
    EXPECT_FALSE(ui.hovered(ui.b));

    // Both events fall in one frame: the press marks a, where it happened, while hover goes to
    // where the pointer ends, x 220 in b.
    ui.pointer({at(Pointer::Press, 20, 20), at(Pointer::Move, 220, 20)});
    ui.ui.frame();
    EXPECT_TRUE(ui.pressed(ui.a));  // held while the pointer wanders off
    EXPECT_FALSE(ui.hovered(ui.a));
    EXPECT_TRUE(ui.hovered(ui.b));

    // The release is over b but the press began on a, so the marker goes and neither button
    // activates.
    ui.pointer({at(Pointer::Release, 220, 20)});
    ui.ui.frame();
    EXPECT_FALSE(ui.pressed(ui.a));
    EXPECT_TRUE(ui.activated.empty());

    ui.pointer({at(Pointer::Leave, 0, 0)});
    ui.ui.frame();
    EXPECT_FALSE(ui.hovered(ui.b));
}

TEST(Button, TheTopmostButtonTakesThePointer) {
    Buttons ui;
    // A button over button a, lifted above the rest by its z-index.
    Node over = sized(Val::px(100), Val::px(100));
    // Left 50 and width 100 put it over x 50 to 150 of button a, so the point 60,10 lies in both.
    over.position_type = PositionType::Absolute;
    over.left = Val::px(50);
    const Entity top = ui.ui.node(over);
    ui.ui.world().insert(top, Button{});
    ui.ui.world().insert(top, GlobalZIndex{5});
    // Buttons are hit-tested in PreUpdate, before PostUpdate lays out the nodes, so the new button
    // needs a frame of its own before events can find it.
    ui.ui.frame();

    ui.pointer({at(Pointer::Press, 60, 10), at(Pointer::Release, 60, 10)});
    ui.ui.frame();
    EXPECT_EQ(ui.activated, std::vector<Entity>{top});
    EXPECT_TRUE(ui.hovered(top));
    EXPECT_FALSE(ui.hovered(ui.a));

    ui.ui.world().insert(top, GlobalZIndex{-5});  // now under the row
    // Rebuilds the stack with the new z-index before the pointer moves, for the same reason.
    ui.ui.frame();
    ui.pointer({at(Pointer::Move, 60, 10)});
    ui.ui.frame();
    EXPECT_TRUE(ui.hovered(ui.a));
    EXPECT_FALSE(ui.hovered(top));
}

}  // namespace

// Buttons: hover flag, pressed marker and activation from pointer events, hit-tested on the laid-out nodes.
#include "ui_fixture.hpp"

#include <vector>

namespace {

using namespace ui_test;
using engine::Entity;
using Kind = PointerEvent::Kind;

PointerEvent at(Kind kind, float x, float y) { return {kind, x, y}; }

// Two 200 × 100 buttons side by side at the top-left of the window; sizes are logical pixels.
struct Buttons {
    UiApp ui;
    Entity a, b;
    std::vector<Entity> activated;

    explicit Buttons(float scale = 1.0f) : ui(1024.0f * scale, 640.0f * scale, scale) {
        const Entity root = ui.node(sized(Val::percent(100), Val::percent(100), FlexDirection::Row));
        a = button(root);
        b = button(root);
        ui.app.add_observer([this](engine::Trigger<ButtonActivated> t) { activated.push_back(t->button); });
        ui.frame();  // hit-testing uses the layout the player has seen
    }
    Entity button(Entity parent) {
        const Entity e = ui.node(sized(Val::px(200), Val::px(100)), parent);
        ui.world().insert(e, Button{});
        // A label over the button must not take the pointer from it.
        ui.text(Node{}, UiText{"label", 16.0f}, e);
        return e;
    }
    bool hovered(Entity e) { return ui.world().get<Hovered>(e)->hovered; }
    bool pressed(Entity e) { return ui.world().has<Pressed>(e); }
};

TEST(Button, ActivatesOnlyWhenPressAndReleaseAreOverIt) {
    struct Case {
        const char* name;
        float scale;
        std::vector<std::vector<PointerEvent>> frames;
        int activations_of_a;
    };
    const Case cases[] = {
        {"press and release inside, one frame",
         1,
         {{at(Kind::Pressed, 50, 50), at(Kind::Released, 60, 60)}},
         1},
        {"press and release inside, two frames",
         1,
         {{at(Kind::Pressed, 50, 50)}, {at(Kind::Released, 199, 99)}},
         1},
        {"released over the neighbour", 1, {{at(Kind::Pressed, 50, 50)}, {at(Kind::Released, 250, 50)}}, 0},
        {"pressed outside", 1, {{at(Kind::Pressed, 500, 500)}, {at(Kind::Released, 50, 50)}}, 0},
        {"released outside every node", 1, {{at(Kind::Pressed, 50, 50)}, {at(Kind::Released, 50, 300)}}, 0},
        {"pointer left in between",
         1,
         {{at(Kind::Pressed, 50, 50)}, {at(Kind::Left, 0, 0)}, {at(Kind::Released, 50, 50)}},
         0},
        {"logical pointer on a doubled layout",
         2,
         {{at(Kind::Pressed, 150, 90), at(Kind::Released, 150, 90)}},
         1},
        {"twice",
         1,
         {{at(Kind::Pressed, 5, 5), at(Kind::Released, 5, 5)},
          {at(Kind::Pressed, 5, 5), at(Kind::Released, 5, 5)}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buttons ui(c.scale);
        for (const auto& events : c.frames) {
            ui.ui.pointer(events);
            ui.ui.frame();
        }
        EXPECT_EQ(ui.activated, std::vector<Entity>(static_cast<std::size_t>(c.activations_of_a), ui.a));
        EXPECT_FALSE(ui.pressed(ui.a));
        EXPECT_FALSE(ui.pressed(ui.b));
    }
}

TEST(Button, HoverAndPressedFollowThePointer) {
    Buttons ui;
    EXPECT_FALSE(ui.hovered(ui.a));

    ui.ui.pointer({at(Kind::Moved, 20, 20)});
    ui.ui.frame();
    EXPECT_TRUE(ui.hovered(ui.a));
    EXPECT_FALSE(ui.hovered(ui.b));

    ui.ui.pointer({at(Kind::Pressed, 20, 20), at(Kind::Moved, 220, 20)});
    ui.ui.frame();
    EXPECT_TRUE(ui.pressed(ui.a));  // held while the pointer wanders off
    EXPECT_FALSE(ui.hovered(ui.a));
    EXPECT_TRUE(ui.hovered(ui.b));

    ui.ui.pointer({at(Kind::Released, 220, 20)});
    ui.ui.frame();
    EXPECT_FALSE(ui.pressed(ui.a));
    EXPECT_TRUE(ui.activated.empty());

    ui.ui.pointer({at(Kind::Left, 0, 0)});
    ui.ui.frame();
    EXPECT_FALSE(ui.hovered(ui.b));
}

TEST(Button, TheTopmostButtonTakesThePointer) {
    Buttons ui;
    // A button over button a, lifted above the rest by its z-index.
    Node over = sized(Val::px(100), Val::px(100));
    over.position_type = PositionType::Absolute;
    over.left = Val::px(50);
    const Entity top = ui.ui.node(over);
    ui.ui.world().insert(top, Button{});
    ui.ui.world().insert(top, GlobalZIndex{5});
    ui.ui.frame();

    ui.ui.pointer({at(Kind::Pressed, 60, 10), at(Kind::Released, 60, 10)});
    ui.ui.frame();
    EXPECT_EQ(ui.activated, std::vector<Entity>{top});
    EXPECT_TRUE(ui.hovered(top));
    EXPECT_FALSE(ui.hovered(ui.a));

    ui.ui.world().insert(top, GlobalZIndex{-5});  // now under the row
    ui.ui.frame();
    ui.ui.pointer({at(Kind::Moved, 60, 10)});
    ui.ui.frame();
    EXPECT_TRUE(ui.hovered(ui.a));
    EXPECT_FALSE(ui.hovered(top));
}

}  // namespace

// The frame's input systems over a headless window, keys injected through the window pump and fake pads:
// the bindings, the dead zone, focus handling and the view step.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/window/sdl_events.hpp"
#include "zandrel_client/controller/fake_gamepads.hpp"
#include "zandrel_client/input/input_plugin.hpp"

namespace {

using engine::KeyCode;
using zandrel_client::controller::FakeGamepadBackend;
using zandrel_client::controller::PadAxis;
using zandrel_client::controller::PadButton;
using zandrel_client::input::ClientInputFocus;
using zandrel_client::subzandrel::ActiveView;
using zandrel_client::subzandrel::ViewStep;
using zandrel_network::ClientPlayerInput;
using zandrel_world_data::input::PlayerInput;

// Feeds keys, focus changes and fake pad values to the client's input systems and reads the
// results back from resources. Keys and focus go in as SDL events, pads as edits to a backend
// shared with the controller resource; frame() then runs the systems, and the tests compare
// ClientPlayerInput, ClientInputFocus and ViewStep. Held state carries over between frames, so the
// table-driven tests release their keys and drop their pads after each row. Pad values are given
// as fractions of full scale and rounded to the 16-bit range SDL uses, so 1.0 becomes 32767 and
// −1.0 becomes −32767.
std::int16_t raw(float v) { return static_cast<std::int16_t>(std::lround(v * 32767.0f)); }

struct InputFixture : ::testing::Test {
    engine::App app;
    // The controller resource is created from this same pointer, so a change made here after SetUp
    // reaches the input systems on the next frame.
    std::shared_ptr<FakeGamepadBackend> pads = std::make_shared<FakeGamepadBackend>();

    void SetUp() override {
        engine::WindowPlugin window;
        window.headless = true;
        // A fatal failure here keeps the test body from running against an application without a
        // window.
        ASSERT_TRUE(window.try_build(app));
        app.init_resource<ClientInputFocus>();
        app.init_resource<ClientPlayerInput>();
        app.init_resource<ActiveView>();
        app.init_resource<ViewStep>();
        app.insert_main_thread_resource(zandrel_client::controller::ControllerInput::create(pads).value());
        zandrel_client::input::add_player_input_systems(app);
    }

    engine::World& world() { return app.world(); }
    // Changes nothing a test can read until frame() has run. Several calls before one frame take
    // effect in the order they were made.
    void key(KeyCode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(code);
        engine::push_event(world(), e);
    }
    void focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        engine::push_event(world(), e);
    }
    void frame() { app.update_by(engine::Duration{16'666'667}); }
    const PlayerInput& input() { return world().resource<ClientPlayerInput>()->input; }
    std::uint64_t view_step() { return world().resource<ViewStep>()->value; }
    // Replaces the whole view. Without an id the subworld keeps the value a default ActiveView
    // has, which the view step test treats as being outside the Overworld.
    void in_subworld(std::optional<std::uint8_t> id) {
        ActiveView view;
        if (id) view.subworld = zandrel_world_data::subworld::SubworldId{*id};
        world().insert_resource(view);
    }
    // Connects pads until index i exists, numbering them from 1, so pad(1) on an empty backend
    // also creates an idle pad 0. Use the reference at once: clearing the list ends the pad's
    // life.
    FakeGamepadBackend::Pad& pad(std::size_t i) {
        while (pads->pads.size() <= i) pads->connect(static_cast<std::int32_t>(pads->pads.size() + 1));
        return pads->pads[i];
    }
    // Takes y pointing up, as the expected values do, and flips it for the pad: sy = 0.5 is stored
    // as −16384.
    void stick(std::size_t i, PadAxis x, PadAxis y, float sx, float sy) {
        pad(i).set(x, raw(sx));
        pad(i).set(y, raw(-sy));  // the library's y points down
    }
};

TEST_F(InputFixture, MovementFromStickBeyondTheDeadZoneElseKeys) {
    struct Case {
        std::vector<KeyCode> keys;
        std::optional<std::pair<float, float>> stick;
        float x;
        float y;
        float tolerance;
    };
    // The stick rows fit a dead zone of 0.15 on the stick's length, with the rest stretched to
    // 0..1: (0.575 − 0.15) / 0.85 = 0.5 and (0.5 − 0.15) / 0.85 = 0.4118. A stick at (0.1, 0.1)
    // has length 0.141, so W decides; at (0.8, 0.8) the length 1.13 is capped at 1. Opposite keys
    // cancel, and two keys at right angles give a unit diagonal.
    const std::vector<Case> cases = {
        {{KeyCode::KeyW, KeyCode::KeyD}, {}, 0.70710677f, 0.70710677f, 0.0f},
        {{KeyCode::KeyA, KeyCode::KeyD}, {}, 0.0f, 0.0f, 0.0f},
        {{KeyCode::KeyA, KeyCode::KeyS}, {}, -0.70710677f, -0.70710677f, 0.0f},
        {{KeyCode::KeyS}, {}, 0.0f, -1.0f, 0.0f},
        {{}, {}, 0.0f, 0.0f, 0.0f},
        {{KeyCode::KeyW}, std::pair{0.1f, 0.1f}, 0.0f, 1.0f, 0.0f},
        {{}, std::pair{0.575f, 0.0f}, 0.5f, 0.0f, 1e-4f},
        {{KeyCode::KeyD}, std::pair{0.0f, 0.5f}, 0.0f, 0.4118f, 1e-4f},
        {{}, std::pair{0.8f, 0.8f}, 0.70710677f, 0.70710677f, 1e-4f},
        {{}, std::pair{-1.0f, 0.0f}, -1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        for (KeyCode k : c.keys) key(k, true);
        if (c.stick) stick(0, PadAxis::LeftX, PadAxis::LeftY, c.stick->first, c.stick->second);
        frame();
        EXPECT_NEAR(input().movement.x, c.x, c.tolerance) << c.keys.size() << " keys";
        EXPECT_NEAR(input().movement.y, c.y, c.tolerance) << c.keys.size() << " keys";
        // No frame follows the releases, so they share one with the next row's presses: D goes up
        // after the first row and down again for the second before the input is read.
        for (KeyCode k : c.keys) key(k, false);
        pads->pads.clear();
    }
    // Gives the last row's releases and the emptied pad list a frame of their own, to show that
    // movement returns to zero.
    frame();
    EXPECT_EQ(input().movement, (zandrel_world_data::input::MovementIntent{}));
}

TEST_F(InputFixture, GazeIsAUnitVectorOnceACharacterIsControlled) {
    // No character yet: gaze keeps what it had, the rest follows the input.
    world().resource<ClientPlayerInput>()->input.gaze = {0.25f, 0.5f};
    key(KeyCode::KeyL, true);
    key(KeyCode::KeyW, true);
    frame();
    EXPECT_EQ(input().gaze, (zandrel_world_data::input::GazeIntent{0.25f, 0.5f}));
    EXPECT_EQ(input().movement.y, 1.0f);
    key(KeyCode::KeyL, false);
    key(KeyCode::KeyW, false);

    // An entity with a movement intent is what makes a character count as controlled; from here on
    // gaze follows the input.
    world().spawn_with(zandrel_world_data::input::MovementIntent{});
    struct Case {
        std::vector<KeyCode> keys;
        std::optional<std::pair<float, float>> stick;
        float x;
        float y;
    };
    // Unlike movement, gaze drops the stick's strength: 0.3 lies just beyond the dead zone yet
    // gives a full 1.0. At 0.1 the stick is ignored and K decides. J with L gives zero rather than
    // the diagonal left by the row before.
    const std::vector<Case> cases = {
        {{}, std::pair{0.3f, 0.0f}, 1.0f, 0.0f},
        {{KeyCode::KeyK}, std::pair{0.1f, 0.0f}, 0.0f, -1.0f},
        {{KeyCode::KeyJ, KeyCode::KeyI}, {}, -0.70710677f, 0.70710677f},
        {{KeyCode::KeyJ, KeyCode::KeyL}, {}, 0.0f, 0.0f},
        {{}, {}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        for (KeyCode k : c.keys) key(k, true);
        // The right stick is moved on the second pad while the first rests, so an idle first pad
        // must not hide it.
        if (c.stick) stick(1, PadAxis::RightX, PadAxis::RightY, c.stick->first, c.stick->second);
        frame();
        EXPECT_FLOAT_EQ(input().gaze.x, c.x) << c.keys.size() << " keys";
        EXPECT_FLOAT_EQ(input().gaze.y, c.y) << c.keys.size() << " keys";
        for (KeyCode k : c.keys) key(k, false);
        pads->pads.clear();
    }
}

// Only the pressed flags are set. Movement and gaze keep their defaults, so comparing against the
// result also demands that a button leaves both of them alone.
PlayerInput buttons(bool attack, bool secondary, bool run, bool dash, bool jump, bool fly, bool portal,
                    bool confirm) {
    PlayerInput in;
    in.attack.pressed = attack;
    in.attack_secondary.pressed = secondary;
    in.run.pressed = run;
    in.dash.pressed = dash;
    in.jump.pressed = jump;
    in.fly.pressed = fly;
    in.portal.pressed = portal;
    in.death_confirm.pressed = confirm;
    return in;
}

TEST_F(InputFixture, EachBindingSetsItsButtons) {
    struct Case {
        const char* name;
        std::optional<KeyCode> key;
        std::optional<PadButton> button;
        std::optional<std::pair<PadAxis, float>> trigger;
        PlayerInput expected;
    };
    // Digit4 and the right trigger set attack and portal together; Digit1 and the left trigger set
    // secondary attack and fly together. The trigger rows straddle one half: 0.49 is sent as
    // 16056, about 0.48999 of full scale, and 0.50001 as 16384, about 0.500015. The stick click
    // must leave the player input untouched, as it drives the view step instead.
    const std::vector<Case> cases = {
        {"Digit4", KeyCode::Digit4, {}, {}, buttons(true, false, false, false, false, false, true, false)},
        {"Digit1", KeyCode::Digit1, {}, {}, buttons(false, true, false, false, false, true, false, false)},
        {"ShiftLeft",
         KeyCode::ShiftLeft,
         {},
         {},
         buttons(false, false, true, false, false, false, false, false)},
        {"ShiftRight",
         KeyCode::ShiftRight,
         {},
         {},
         buttons(false, false, true, false, false, false, false, false)},
        {"Space", KeyCode::Space, {}, {}, buttons(false, false, false, true, false, false, false, false)},
        {"Digit2", KeyCode::Digit2, {}, {}, buttons(false, false, false, false, true, false, false, false)},
        {"KeyE", KeyCode::KeyE, {}, {}, buttons(false, false, false, false, false, false, false, true)},
        {"west", {}, PadButton::West, {}, buttons(false, false, true, false, false, false, false, false)},
        {"east", {}, PadButton::East, {}, buttons(false, false, false, true, false, false, false, false)},
        {"shoulder",
         {},
         PadButton::LeftShoulder,
         {},
         buttons(false, false, false, false, true, false, false, false)},
        {"south", {}, PadButton::South, {}, buttons(false, false, false, false, false, false, false, true)},
        {"right trigger 0.49", {}, {}, std::pair{PadAxis::TriggerRight, 0.49f}, PlayerInput{}},
        {"right trigger 0.5",
         {},
         {},
         std::pair{PadAxis::TriggerRight, 0.50001f},
         buttons(true, false, false, false, false, false, true, false)},
        {"left trigger 0.49", {}, {}, std::pair{PadAxis::TriggerLeft, 0.49f}, PlayerInput{}},
        {"left trigger 0.5",
         {},
         {},
         std::pair{PadAxis::TriggerLeft, 0.50001f},
         buttons(false, true, false, false, false, true, false, false)},
        {"stick click", {}, PadButton::RightStick, {}, PlayerInput{}},
    };
    for (const Case& c : cases) {
        if (c.key) key(*c.key, true);
        // The pressed control sits on the second pad; the first is at rest.
        pad(0);
        if (c.button) pad(1).set(*c.button, true);
        if (c.trigger) pad(1).set(c.trigger->first, raw(c.trigger->second));
        frame();
        EXPECT_EQ(input(), c.expected) << c.name;
        if (c.key) key(*c.key, false);
        // The pads vanish with their control still held, so the next frame also shows that a
        // disconnected pad releases its buttons.
        pads->pads.clear();
        frame();
        EXPECT_EQ(input(), PlayerInput{}) << c.name << " released";
    }
}

TEST_F(InputFixture, LosingFocusZeroesInputUntilItReturns) {
    world().spawn_with(zandrel_world_data::input::MovementIntent{});
    key(KeyCode::KeyW, true);
    key(KeyCode::KeyI, true);
    pad(0).set(PadButton::South, true);
    frame();
    EXPECT_TRUE(world().resource<ClientInputFocus>()->focused);
    EXPECT_EQ(input().movement.y, 1.0f);
    EXPECT_TRUE(input().death_confirm.pressed);

    focus(false);
    frame();
    EXPECT_EQ(input(), PlayerInput{});
    key(KeyCode::KeyD, true);  // keys reaching an unfocused window change nothing
    frame();
    EXPECT_EQ(input(), PlayerInput{});

    focus(true);
    frame();
    // Exactly 1.0 means D alone counts: it went down while unfocused and is still held, whereas W
    // was dropped with the focus. Had W survived, x would be 0.707. The pad button is still down
    // and simply reads as pressed again.
    EXPECT_EQ(input().movement.x, 1.0f);
    EXPECT_TRUE(input().death_confirm.pressed);
}

TEST_F(InputFixture, FocusWaitsForExactlyOnePrimaryWindow) {
    const engine::Entity first = engine::primary_window(world());
    // With two primary windows there is no single one to take the focus from, so the focus
    // resource stays at its default and the input at zero although W is held.
    const engine::Entity second = world().spawn_with(engine::Window{}, engine::PrimaryWindow{});
    key(KeyCode::KeyW, true);
    frame();
    EXPECT_EQ(*world().resource<ClientInputFocus>(), ClientInputFocus{});
    EXPECT_EQ(input(), PlayerInput{});

    // A focus loss sent in a frame with two windows is read once the window is single again.
    std::optional<engine::WindowFocused> send = engine::WindowFocused{first, false};
    // The system writes the message in one frame only and then empties the optional. It holds a
    // reference to that local, so no frame may run after this test body ends.
    app.add_systems(engine::PreUpdate,
                    engine::system([&send](engine::MessageWriter<engine::WindowFocused> out) {
                        if (send) out.write(*send);
                        send.reset();
                    }));
    frame();
    world().despawn(second);
    // The message was written one frame earlier, so it has to outlive that frame for the focus
    // loss to be seen here.
    frame();
    EXPECT_EQ(*world().resource<ClientInputFocus>(), (ClientInputFocus{false, true}));
    EXPECT_EQ(input(), PlayerInput{});
}

TEST_F(InputFixture, ViewStepAdvancesOnFreshPressesInTheOverworldOnly) {
    in_subworld(1);
    key(KeyCode::F4, true);
    // Five frames with the key held count as one press.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(view_step(), 1u);
    key(KeyCode::F4, false);
    frame();

    // The step counts modulo three: F4 took it from 0 to 1, and the two clicks take it to 2 and
    // back to 0. The second held frame must not count again, and the frame after the release is
    // what makes the next click a fresh one.
    for (std::uint64_t expected : {2u, 0u}) {
        pad(0).set(PadButton::RightStick, true);
        frame();
        frame();
        EXPECT_EQ(view_step(), expected);
        pad(0).set(PadButton::RightStick, false);
        frame();
    }

    for (std::optional<std::uint8_t> elsewhere :
         {std::optional<std::uint8_t>{4}, std::optional<std::uint8_t>{}}) {
        in_subworld(elsewhere);
        key(KeyCode::F4, true);
        frame();
        key(KeyCode::F4, false);
        frame();
        // The step was 0 when the loop began, so a counted press would show as 1.
        EXPECT_EQ(view_step(), 0u);
    }

    // A click begun while unfocused is no fresh press when focus returns.
    in_subworld(1);
    focus(false);
    frame();
    pad(0).set(PadButton::RightStick, true);
    frame();
    focus(true);
    frame();
    frame();
    EXPECT_EQ(view_step(), 0u);
    // The same button has to be seen released before it counts again; this press is the first to
    // move the step.
    pad(0).set(PadButton::RightStick, false);
    frame();
    pad(0).set(PadButton::RightStick, true);
    frame();
    EXPECT_EQ(view_step(), 1u);
}

}  // namespace

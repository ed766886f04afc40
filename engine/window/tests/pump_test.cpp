// The event pump on a headless window: events injected through the same translation as SDL's own.
#include "engine/ecs/ecs.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::KeyCode;

// Drives the event pump without a display and checks the window, keyboard, controller and pointer
// state it leaves in the world. The fixture builds an app on a headless window, and its helpers
// fill in SDL events and push them onto that window's queue. A pushed event has no effect until
// frame() runs an update, so each test pushes, calls frame() and then reads. State carries over
// between the frames of one test, while GoogleTest makes a new fixture for each test.
struct PumpFixture : ::testing::Test {
    engine::App app;
    void SetUp() override {
        engine::WindowPlugin plugin;
        plugin.headless = true;
        // try_build reports a failure here, where build would only log it and schedule an exit. A
        // failed assertion in SetUp also keeps the test body from running.
        ASSERT_TRUE(plugin.try_build(app).has_value());
        app.update_by(engine::Duration{0});
    }
    void push(const SDL_Event& e) { engine::push_event(app.world(), e); }
    // The two data values carry the new width and height for a size change; the other window
    // events used here leave them zero.
    void window_event(Uint8 kind, Sint32 a = 0, Sint32 b = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        e.window.data1 = a;
        e.window.data2 = b;
        push(e);
    }
    void key(Uint32 type, SDL_Scancode code, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        // Only the scancode is filled in, so the expected key codes must come from the physical
        // key and not from the layout's symbol.
        e.key.keysym.scancode = code;
        e.key.repeat = repeat ? 1 : 0;
        push(e);
    }
    const engine::KeyboardInput& keys() { return *app.world().resource<engine::KeyboardInput>(); }
    const engine::Window& window() {
        // Both lookups are dereferenced unchecked, which relies on the single primary window
        // spawned in SetUp.
        return *app.world().get<engine::Window>(engine::primary_window(app.world()));
    }
    template <class M>
    std::vector<M> messages() {
        // Collects every message still stored, including those of earlier frames, so tests look at
        // the last entries or compare ids. The end id is one past the newest: ids from 3 up to an
        // end of 5 give messages 3 and 4.
        std::vector<M> out;
        const auto* m = app.world().messages<M>();
        for (std::uint64_t id = m->oldest_id(); id < m->end_id(); ++id) out.push_back(m->at_id(id));
        return out;
    }
    void frame() { app.update_by(engine::Duration{16'666'667}); }
};

TEST_F(PumpFixture, FocusAndOcclusionFollowWindowEventsInOrder) {
    struct Case {
        Uint8 event;
        bool focused;
        bool occluded;
    };
    // Each row starts from the state the row before left. The headless window starts focused, so
    // the first row is a real change, and every row that expects occlusion is followed by an event
    // that must lift it.
    for (const Case& c :
         {Case{SDL_WINDOWEVENT_FOCUS_LOST, false, false}, Case{SDL_WINDOWEVENT_HIDDEN, false, true},
          Case{SDL_WINDOWEVENT_SHOWN, false, false}, Case{SDL_WINDOWEVENT_MINIMIZED, false, true},
          Case{SDL_WINDOWEVENT_RESTORED, false, false}, Case{SDL_WINDOWEVENT_HIDDEN, false, true},
          Case{SDL_WINDOWEVENT_EXPOSED, false, false}, Case{SDL_WINDOWEVENT_FOCUS_GAINED, true, false}}) {
        window_event(c.event);
        frame();
        // The cast makes a failure print the event's number; a Uint8 would be printed as a
        // character.
        EXPECT_EQ(window().focused, c.focused) << int(c.event);
        EXPECT_EQ(window().occluded, c.occluded) << int(c.event);
    }
    // Within one frame every change comes as its own message, last one last.
    window_event(SDL_WINDOWEVENT_MINIMIZED);
    window_event(SDL_WINDOWEVENT_RESTORED);
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    frame();
    const auto occluded = messages<engine::WindowOccluded>();
    // Messages from the loop above may still be stored, so only a minimum is required and the
    // checks read from the end.
    ASSERT_GE(occluded.size(), 2u);
    EXPECT_TRUE(occluded[occluded.size() - 2].occluded);
    EXPECT_FALSE(occluded.back().occluded);
    EXPECT_FALSE(messages<engine::WindowFocused>().back().focused);
}

TEST_F(PumpFixture, KeysArePressedOnceIgnoreRepeatsAndReleaseOnFocusLoss) {
    key(SDL_KEYDOWN, SDL_SCANCODE_W);
    frame();
    EXPECT_TRUE(keys().pressed(KeyCode::KeyW));
    EXPECT_TRUE(keys().just_pressed(KeyCode::KeyW));

    key(SDL_KEYDOWN, SDL_SCANCODE_W, /*repeat=*/true);
    frame();
    EXPECT_TRUE(keys().pressed(KeyCode::KeyW));
    EXPECT_FALSE(keys().just_pressed(KeyCode::KeyW)) << "a repeat is no new press";

    key(SDL_KEYUP, SDL_SCANCODE_W);
    frame();
    EXPECT_FALSE(keys().pressed(KeyCode::KeyW));
    EXPECT_TRUE(keys().just_released(KeyCode::KeyW));

    // Down and up within one frame still counts as a press for that frame.
    key(SDL_KEYDOWN, SDL_SCANCODE_F3);
    key(SDL_KEYUP, SDL_SCANCODE_F3);
    frame();
    EXPECT_TRUE(keys().just_pressed(KeyCode::F3));
    EXPECT_FALSE(keys().pressed(KeyCode::F3));

    key(SDL_KEYDOWN, SDL_SCANCODE_A);
    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    frame();
    // No key-up is sent for either key, so the loss of focus alone has to release them.
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    frame();
    EXPECT_FALSE(keys().pressed(KeyCode::KeyA));
    EXPECT_FALSE(keys().pressed(KeyCode::ShiftLeft));
    EXPECT_FALSE(keys().any_pressed());
}

TEST_F(PumpFixture, ControllerArrivalsAndRemovalsQueueInOrder) {
    SDL_Event e{};
    for (auto [type, which] :
         {std::pair{SDL_CONTROLLERDEVICEADDED, 0}, std::pair{SDL_CONTROLLERDEVICEADDED, 1},
          std::pair{SDL_CONTROLLERDEVICEREMOVED, 7}}) {
        e.type = type;
        // SDL uses this field in two ways: a device index for an arrival and an instance id for a
        // removal. The 7 therefore need not match either arrival.
        e.cdevice.which = which;
        push(e);
    }
    frame();
    using K = engine::ControllerDeviceEvent::Kind;
    const std::deque<engine::ControllerDeviceEvent> expected{{K::Added, 0}, {K::Added, 1}, {K::Removed, 7}};
    // Comparing the whole queue checks order and count together, so a lost, doubled or merged
    // event fails too.
    EXPECT_EQ(app.world().resource<engine::ControllerDeviceQueue>()->events, expected);
}

TEST_F(PumpFixture, CloseAndQuitEndTheApplication) {
    for (bool quit : {false, true}) {
        // The end id grows with each message written, so a difference of one means exactly one
        // exit per event, whether or not older messages have been dropped.
        const std::uint64_t before = app.world().messages<engine::AppExit>()->end_id();
        if (quit) {
            SDL_Event e{};
            e.type = SDL_QUIT;
            push(e);
        } else {
            window_event(SDL_WINDOWEVENT_CLOSE);
        }
        frame();
        EXPECT_EQ(app.world().messages<engine::AppExit>()->end_id(), before + 1) << (quit ? "quit" : "close");
    }
}

TEST_F(PumpFixture, PointerPressAndReleaseInOneFrameBothArriveInLogicalPixels) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 50;
    push(e);
    // Motion and button data share storage in the SDL_Event union, so the event is cleared before
    // it is reused.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 101;
    e.button.y = 51;
    push(e);
    // Only the type changes, so the release has the same button and position as the press.
    e.type = SDL_MOUSEBUTTONUP;
    push(e);
    frame();
    const auto& pointer = *app.world().resource<engine::PointerState>();
    EXPECT_TRUE(pointer.inside);
    // The press at 101 came after the motion to 100, so button events must move the pointer as
    // well.
    EXPECT_EQ(pointer.x, 101.0f);
    EXPECT_TRUE(pointer.just_pressed(engine::PointerButton::Left));
    EXPECT_TRUE(pointer.just_released(engine::PointerButton::Left));
    EXPECT_FALSE(pointer.is_held(engine::PointerButton::Left));
    const auto events = messages<engine::PointerEvent>();
    // Motion, press and release make three. This is an assertion because the lines below index
    // into the list.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, engine::PointerEvent::Kind::Pressed);
    EXPECT_EQ(events[2].kind, engine::PointerEvent::Kind::Released);
    // A frame without events must clear the just-pressed mark, which lasts for one frame only.
    frame();
    EXPECT_FALSE(app.world().resource<engine::PointerState>()->just_pressed(engine::PointerButton::Left));
}

TEST_F(PumpFixture, ResizeFollowsTheWindowDownToZero) {
    // At zero size a scale computed as physical over logical would be 0/0, so the earlier factor
    // has to survive.
    window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0);
    frame();
    EXPECT_EQ(window().physical_width, 0u);
    EXPECT_EQ(window().scale_factor(), 1.0f) << "a zero size keeps the last scale factor";
    window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 500);
    frame();
    // One physical and one logical dimension are checked; the headless backend reports the same
    // numbers for both kinds.
    EXPECT_EQ(window().physical_width, 800u);
    EXPECT_EQ(window().logical_height, 500u);
}

}  // namespace

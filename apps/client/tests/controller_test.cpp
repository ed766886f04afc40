// Gamepads read as one: the fake pad library for the arithmetic and the pad order, and SDL's virtual
// controller to show that reading pads leaves SDL's event queue to the window pump.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "zandrel_client/controller/controller_input.hpp"
#include "zandrel_client/controller/fake_gamepads.hpp"
#include "zandrel_client/controller/sdl_gamepads.hpp"

namespace {

using zandrel_client::controller::ControllerInput;
using zandrel_client::controller::FakeGamepadBackend;
using zandrel_client::controller::GamepadButton;
using zandrel_client::controller::PadAxis;
using zandrel_client::controller::PadButton;
using zandrel_client::controller::Stick;

// Drives ControllerInput through a backend and checks the sticks and buttons it reports. Raw
// 16-bit axis values go in at the pads and come out as floats with y negated, while arrivals and
// removals reach the input through a device queue that a read drains before it answers. FakePads
// shares one backend between the test and the input, so pads changed after creation are seen by
// the next read. The backend has to be declared before the input, because members are initialised
// in that order and the input is created from it.
struct FakePads {
    std::shared_ptr<FakeGamepadBackend> backend = std::make_shared<FakeGamepadBackend>();
    ControllerInput input = ControllerInput::create(backend).value();
};

TEST(ControllerInput, TreatsAllPadsAsOne) {
    {
        // Without a pad a stick is empty rather than centred, so a caller can tell a missing pad
        // from one at rest.
        FakePads none;
        EXPECT_FALSE(none.input.left_stick());
        EXPECT_FALSE(none.input.right_stick());
        for (auto b :
             {GamepadButton::South, GamepadButton::East, GamepadButton::West, GamepadButton::LeftShoulder,
              GamepadButton::LeftTrigger, GamepadButton::RightTrigger, GamepadButton::RightStick})
            EXPECT_FALSE(none.input.pressed(b)) << int(b);
    }
    {
        // The most deflected stick speaks, wherever it is in the order; y is turned to point up.
        FakePads two;
        two.backend->connect(1).set(PadAxis::LeftX, 100);
        two.backend->connect(2).set(PadAxis::LeftY, 22937);  // 0.7 down as the pad reports it
        two.backend->pads[0].set(PadAxis::RightX, 20000);
        const auto left = two.input.left_stick();
        ASSERT_TRUE(left);
        // The winning pad's whole stick is returned: taking each axis from the pad that deflects
        // it most would give x = 100 / 32767, about 0.003.
        EXPECT_FLOAT_EQ(left->x, 0.0f);
        EXPECT_NEAR(left->y, -0.7f, 1e-4f);
        EXPECT_NEAR(two.input.right_stick()->x, 20000.0f / 32767.0f, 1e-6f);
    }
    {
        // Equal deflections: the last pad in the library's order wins.
        FakePads tie;
        // Both deflections are 9830 / 32767, about 0.3, on different axes, so the result shows
        // which pad was taken.
        tie.backend->connect(1).set(PadAxis::RightX, 9830);
        tie.backend->connect(2).set(PadAxis::RightY, -9830);
        EXPECT_EQ(tie.input.right_stick(), (Stick{0.0f, 9830.0f / 32767.0f}));
        FakePads rest;
        rest.backend->connect(1);
        rest.backend->connect(2);
        EXPECT_EQ(rest.input.left_stick(), (Stick{0.0f, -0.0f}));
    }
    {
        FakePads two;
        two.backend->connect(1);
        two.backend->connect(2).set(PadButton::LeftShoulder, true);
        EXPECT_TRUE(two.input.pressed(GamepadButton::LeftShoulder));
        EXPECT_FALSE(two.input.pressed(GamepadButton::South));
    }
}

TEST(ControllerInput, ScalesAxesIntoUnitRangeAndHoldsTriggersFromHalfway) {
    struct Case {
        std::int16_t raw;
        float x;
        bool trigger_held;
    };
    // Dividing -32768 by 32767 gives slightly less than -1, so the result has to be clamped. The
    // last two rows bracket the trigger threshold: 16056 is about 0.49 and not held, 16384 is just
    // over 0.5 and held.
    for (const Case& c : {Case{-32768, -1.0f, false}, Case{32767, 1.0f, true}, Case{0, 0.0f, false},
                          Case{16056, 16056.0f / 32767.0f, false}, Case{16384, 16384.0f / 32767.0f, true}}) {
        FakePads one;
        auto& pad = one.backend->connect(1);
        pad.set(PadAxis::LeftX, c.raw);
        pad.set(PadAxis::LeftY, c.raw);
        pad.set(PadAxis::TriggerRight, c.raw);
        const auto stick = one.input.left_stick();
        EXPECT_EQ(stick->x, c.x) << c.raw;
        EXPECT_EQ(stick->y, -c.x) << c.raw;
        EXPECT_EQ(one.input.pressed(GamepadButton::RightTrigger), c.trigger_held) << c.raw;
        EXPECT_FALSE(one.input.pressed(GamepadButton::LeftTrigger));
    }
}

TEST(ControllerInput, OpensAndClosesPadsFromThePumpsQueueInOrder) {
    FakePads pads;
    // The device is only listed, not connected. Added events carry an index into this list, here
    // 0, while Removed events carry the instance id, here 7; index 5 is past the end of the
    // one-element list.
    FakeGamepadBackend::Pad device;
    device.instance_id = 7;
    device.set(PadButton::South, true);
    pads.backend->devices = {device};
    engine::ControllerDeviceQueue queue;
    using Kind = engine::ControllerDeviceEvent::Kind;
    // Arrived twice (a late duplicate), left, arrived again: one pad at the end; a stray index is ignored.
    for (auto e : {engine::ControllerDeviceEvent{Kind::Added, 0},
                   {Kind::Added, 0},
                   {Kind::Removed, 7},
                   {Kind::Added, 5},
                   {Kind::Added, 0}})
        queue.push(e);
    // The queue is applied before the button is read, so a pad that arrives in this very call
    // already counts.
    EXPECT_TRUE(pads.input.pressed(GamepadButton::South, &queue));
    EXPECT_TRUE(queue.events.empty());
    EXPECT_EQ(pads.backend->pads.size(), 1u);
    queue.push({Kind::Removed, 7});
    EXPECT_FALSE(pads.input.left_stick(&queue));
}

TEST(ControllerInput, OpeningFailureCarriesTheLibrarysText) {
    auto backend = std::make_shared<FakeGamepadBackend>();
    // The quotes in the text show that debug escapes them.
    backend->open_error = "no \"pads\"";
    auto opened = ControllerInput::create(backend);
    ASSERT_FALSE(opened);
    EXPECT_EQ(zandrel_client::controller::debug(opened.error()), R"(GamepadError("no \"pads\""))");
}

// SDL's virtual controller through the real pad library, without a display.
TEST(SdlGamepads, ReadAVirtualControllerAndLeaveSdlsEventQueueAlone) {
    // SDL reads this variable when its video part starts, so it must be set before the backend is
    // created.
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
    auto opened = ControllerInput::create(zandrel_client::controller::sdl_gamepad_backend());
    ASSERT_TRUE(opened) << opened.error().message;
    ControllerInput input = std::move(opened).value();
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");
    // With button labels off, SDL names buttons by position, so its B is the right-hand one
    // whatever is printed on the pad. The East check below relies on this.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS), "0");

    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();

    // The window pump would take the arrival from SDL's queue and hand it on; here the test does.
    engine::ControllerDeviceQueue queue;
    // SDL_PumpEvents lets SDL notice the new device and queue its arrival. SDL_PeepEvents then
    // takes out events of this one type and leaves the others in place.
    SDL_Event arrival{};
    SDL_PumpEvents();
    while (SDL_PeepEvents(&arrival, 1, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEADDED) ==
           1)
        queue.push({engine::ControllerDeviceEvent::Kind::Added, arrival.cdevice.which});
    ASSERT_FALSE(queue.events.empty());

    // The key press is a marker: if a pad read pumped or emptied SDL's queue for itself, the press
    // could be lost to the window pump.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_W;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    const auto key_still_queued = [] {
        SDL_Event peeked;
        return SDL_PeepEvents(&peeked, 1, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN) == 1;
    };

    // This first read also opens the pad. It must come before SDL_JoystickFromInstanceID, which
    // finds only joysticks that are already open.
    const auto rest = input.left_stick(&queue);
    EXPECT_TRUE(key_still_queued());
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, (Stick{0.0f, -0.0f}));

    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(joystick, nullptr);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, -32768), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1), 0);
    // Values set on a virtual joystick take effect at the next update, so the reads below would
    // still see the pad at rest without this call.
    SDL_GameControllerUpdate();  // what SDL's pumping does for the window pump
    EXPECT_EQ(input.right_stick(&queue), (Stick{-1.0f, -0.0f}));
    EXPECT_TRUE(key_still_queued());
    EXPECT_TRUE(input.pressed(GamepadButton::LeftTrigger, &queue));
    EXPECT_TRUE(input.pressed(GamepadButton::East, &queue));
    EXPECT_FALSE(input.pressed(GamepadButton::South, &queue));
    EXPECT_TRUE(key_still_queued());

    // Detaching takes the device index but the removal event needs the instance id, so the id is
    // fetched while the joystick is still attached.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    queue.push({engine::ControllerDeviceEvent::Kind::Removed, id});
    EXPECT_FALSE(input.left_stick(&queue));
    EXPECT_TRUE(key_still_queued());
}

}  // namespace

// SDL2's game controllers behind ControllerInput. Their state is brought up to date by SDL's own event
// pumping (the window pump); nothing here takes events from SDL's queue.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "zandrel_client/controller/sdl_gamepads.hpp"

namespace zandrel_client::controller {
namespace {

// Translates pad axes and buttons to SDL's constants and serves SDL game controllers as a
// GamepadBackend. After open has started the subsystem, device_added opens a handle and appends it
// to pads_, where axis and button read it by position. device_removed closes and erases the
// handle, which shifts later pads down, so a position holds only until the next removal.
SDL_GameControllerAxis sdl_axis(PadAxis a) {
    switch (a) {
        case PadAxis::LeftX:
            return SDL_CONTROLLER_AXIS_LEFTX;
        case PadAxis::LeftY:
            return SDL_CONTROLLER_AXIS_LEFTY;
        case PadAxis::RightX:
            return SDL_CONTROLLER_AXIS_RIGHTX;
        case PadAxis::RightY:
            return SDL_CONTROLLER_AXIS_RIGHTY;
        case PadAxis::TriggerLeft:
            return SDL_CONTROLLER_AXIS_TRIGGERLEFT;
        case PadAxis::TriggerRight:
            return SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    }
    // Reached only by a value outside the enumerators.
    return SDL_CONTROLLER_AXIS_INVALID;
}

// With button labels off, A/B/X name the bottom, right and left face buttons whatever is printed on them.
SDL_GameControllerButton sdl_button(PadButton b) {
    switch (b) {
        case PadButton::South:
            return SDL_CONTROLLER_BUTTON_A;
        case PadButton::East:
            return SDL_CONTROLLER_BUTTON_B;
        case PadButton::West:
            return SDL_CONTROLLER_BUTTON_X;
        case PadButton::LeftShoulder:
            return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
        case PadButton::RightStick:
            return SDL_CONTROLLER_BUTTON_RIGHTSTICK;
    }
    return SDL_CONTROLLER_BUTTON_INVALID;
}

class SdlGamepads final : public GamepadBackend {
  public:
    SdlGamepads() = default;
    // The object owns its handles, so a copy would close each of them a second time.
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;
    ~SdlGamepads() override {
        // Handles are closed while the subsystem that made them is still running.
        for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
        // SDL counts subsystem starts, so quitting without a successful start could take away a
        // reference held elsewhere.
        if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    engine::Result<void, GamepadError> open() override {
        // Hints are set before the subsystem starts so that they are in force from the beginning.
        // This one lets pad input arrive while the window has no focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return engine::Err(GamepadError{SDL_GetError()});
        started_ = true;
        return {};
    }

    void device_added(std::int32_t device_index) override {
        if (device_index < 0 || device_index >= SDL_NumJoysticks()) return;
        // Joysticks without a game controller mapping are ignored, as the axis and button names
        // would mean nothing for them.
        if (!SDL_IsGameController(device_index)) return;
        // An index names a device only until the next change, so a late arrival may already be open.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
        if (std::any_of(pads_.begin(), pads_.end(), [&](SDL_GameController* p) { return instance(p) == id; }))
            return;
        // A failed open is dropped, so pads_ never holds a null handle.
        if (SDL_GameController* pad = SDL_GameControllerOpen(device_index)) pads_.push_back(pad);
    }

    void device_removed(std::int32_t instance_id) override {
        // The handle is closed inside the predicate because it is gone from the vector afterwards;
        // its id is read before the close.
        std::erase_if(pads_, [&](SDL_GameController* p) {
            if (instance(p) != instance_id) return false;
            SDL_GameControllerClose(p);
            return true;
        });
    }

    std::size_t pad_count() const override { return pads_.size(); }
    // The position is not checked: it must be below pad_count(), as in ControllerInput's loops.
    std::int16_t axis(std::size_t pad, PadAxis a) const override {
        return SDL_GameControllerGetAxis(pads_[pad], sdl_axis(a));
    }
    bool button(std::size_t pad, PadButton b) const override {
        return SDL_GameControllerGetButton(pads_[pad], sdl_button(b)) != 0;
    }

  private:
    // The instance id stays with a device for as long as it is connected, unlike its device index.
    static SDL_JoystickID instance(SDL_GameController* pad) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    }

    bool started_ = false;
    std::vector<SDL_GameController*> pads_;
};

}  // namespace

// The backend is returned unopened; ControllerInput::create opens it.
std::shared_ptr<GamepadBackend> sdl_gamepad_backend() { return std::make_shared<SdlGamepads>(); }

}  // namespace zandrel_client::controller

// Physical key codes and the per-frame keyboard state. Codes are the USB HID usage ids of the keys, so a
// key is the same physical place on every layout; the window pump fills the state from key events.
#pragma once

#include <bitset>
#include <cstdint>

namespace engine {

enum class KeyCode : std::uint16_t {
    KeyA = 4,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    Digit1 = 30,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Digit0,
    Enter = 40,
    Escape = 41,
    Backspace = 42,
    Tab = 43,
    Space = 44,
    F1 = 58,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    ArrowRight = 79,
    ArrowLeft = 80,
    ArrowDown = 81,
    ArrowUp = 82,
    NumpadEnter = 88,
    ControlLeft = 224,
    ShiftLeft = 225,
    AltLeft = 226,
    SuperLeft = 227,
    ControlRight = 228,
    ShiftRight = 229,
    AltRight = 230,
    SuperRight = 231,
};

// Keys held this frame, and those that went down or up since the previous frame.
class KeyboardInput {
  public:
    static constexpr std::size_t key_count = 512;

    bool pressed(KeyCode key) const { return held_.test(index(key)); }
    bool just_pressed(KeyCode key) const { return went_down_.test(index(key)); }
    bool just_released(KeyCode key) const { return went_up_.test(index(key)); }
    bool any_pressed() const { return held_.any(); }

    // A press of a key already held changes nothing (key repeats are not presses).
    void press(KeyCode key) {
        const std::size_t i = index(key);
        if (held_.test(i)) return;
        held_.set(i);
        went_down_.set(i);
    }
    void release(KeyCode key) {
        const std::size_t i = index(key);
        if (!held_.test(i)) return;
        held_.reset(i);
        went_up_.set(i);
    }
    // Lets go of every held key (the window lost focus, so their key-up events will never come).
    void release_all() {
        went_up_ |= held_;
        held_.reset();
    }
    // Starts a new frame: the just-pressed and just-released sets empty.
    void clear_just() {
        went_down_.reset();
        went_up_.reset();
    }

  private:
    static std::size_t index(KeyCode key) { return static_cast<std::size_t>(key) % key_count; }

    std::bitset<key_count> held_;
    std::bitset<key_count> went_down_;
    std::bitset<key_count> went_up_;
};

}  // namespace engine

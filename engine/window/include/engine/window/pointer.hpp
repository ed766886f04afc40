// The pointer as the UI sees it: position in logical pixels from the window's top-left corner, buttons,
// and the window's scale factor (physical = logical × scale). The window pump writes both each frame.
#pragma once

#include "engine/ecs/entity.hpp"

#include <cstdint>

namespace engine {

enum class PointerButton : std::uint8_t { Left, Middle, Right };

// Current pointer state, a resource. Bits of `held`, `pressed` and `released` are indexed by PointerButton.
struct PointerState {
    bool inside = false;  // over the window (false before the first motion and after leaving it)
    float x = 0.0f;       // logical px
    float y = 0.0f;       // logical px
    float scale_factor = 1.0f;
    std::uint8_t held = 0;
    std::uint8_t pressed = 0;   // went down this frame
    std::uint8_t released = 0;  // went up this frame
    float wheel_x = 0.0f;       // this frame's scrolling, in wheel steps
    float wheel_y = 0.0f;

    static constexpr std::uint8_t bit(PointerButton b) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(b));
    }
    bool is_held(PointerButton b) const { return (held & bit(b)) != 0; }
    bool just_pressed(PointerButton b) const { return (pressed & bit(b)) != 0; }
    bool just_released(PointerButton b) const { return (released & bit(b)) != 0; }
};

// Every pointer change in the order it happened, a message; a press and release within one frame both come.
struct PointerEvent {
    enum class Kind : std::uint8_t { Moved, Pressed, Released, Left };
    Kind kind = Kind::Moved;
    PointerButton button = PointerButton::Left;  // for Pressed and Released
    float x = 0.0f;                              // logical px, where it happened
    float y = 0.0f;
    Entity window;
};

}  // namespace engine

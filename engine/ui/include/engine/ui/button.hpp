// Buttons: hover flag, pressed marker and activation event, driven by pointer events hit-tested on our own
// layout; and the pointer event the window layer writes.
#pragma once

#include "engine/ecs/entity.hpp"

#include <cstdint>

namespace engine::ui {

// Makes a node a button. A button also gets `Hovered` (starting not hovered).
struct Button {};

// True while the pointer is over the button and no other button is drawn above it there.
struct Hovered {
    bool hovered = false;
    friend bool operator==(const Hovered&, const Hovered&) = default;
};

// Present while the primary pointer button, pressed over this button, is held.
struct Pressed {};

// Triggered at the button when a press that began over it is released over it; global observers see it.
struct ButtonActivated {
    Entity button;
};

// The pointer as the window sees it: position in logical pixels from the window's top-left corner; pressed
// and released are the primary button. Left means the pointer left the window or the window lost focus, which
// also drops a press in progress.
struct PointerEvent {
    enum class Kind : std::uint8_t { Moved, Pressed, Released, Left };
    Kind kind = Kind::Moved;
    float x = 0.0f;
    float y = 0.0f;
};

}  // namespace engine::ui

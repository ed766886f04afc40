// Buttons: hover flag, pressed marker and activation event, driven by the window layer's pointer events
// (left button) hit-tested on our own layout.
#pragma once

#include "engine/ecs/entity.hpp"

namespace engine::ui {

// Makes a node a button. A button also gets `Hovered` (starting not hovered).
struct Button {};

// True while the pointer is over the button and no other button is drawn above it there.
struct Hovered {
    bool hovered = false;
    friend bool operator==(const Hovered&, const Hovered&) = default;
};

// Present while the left pointer button, pressed over this button, is held.
struct Pressed {};

// Triggered at the button when a press that began over it is released over it; global observers see it.
struct ButtonActivated {
    Entity button;
};

}  // namespace engine::ui

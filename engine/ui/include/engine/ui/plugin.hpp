// The UI plugin: buttons follow the pointer in PreUpdate, layout runs at the end of PostUpdate, and the draw
// list is built in Last for the renderer's overlay pass.
#pragma once

#include "engine/ecs/fwd.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/context.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/pointer.hpp"

#include <cmath>

namespace engine::ui {

// The surface the UI lays out in: physical pixels and the window's scale factor (physical ÷ logical). With a
// primary window the plugin copies its drawable size and scale factor here each frame before the buttons run;
// without one it stays as inserted (empty by default, so nothing shows).
struct UiViewport {
    float width = 0.0f;
    float height = 0.0f;
    float scale_factor = 1.0f;
    friend bool operator==(const UiViewport&, const UiViewport&) = default;

    // The scale factor, or 1 when it is not a positive finite number.
    float scale() const { return std::isfinite(scale_factor) && scale_factor > 0.0f ? scale_factor : 1.0f; }
};

// Where the pointer is and which button a held press began on; kept by `update_buttons`.
struct UiPointer {
    bool inside = false;
    float x = 0.0f;  // physical pixels
    float y = 0.0f;
    Entity pressed = Entity::null();
    friend bool operator==(const UiPointer&, const UiPointer&) = default;
};

// Numbers nodes in the order they were spawned, for drawing ties (entity indices are reused).
struct UiSpawnCounter {
    std::uint64_t next = 0;
};

enum class UiSet { Buttons, Layout, Draw };

// Add it after the render plugin: with a GL renderer present it draws the UI over every camera's picture.
struct UiPlugin {
    void build(App& app) const;
};

}  // namespace engine::ui

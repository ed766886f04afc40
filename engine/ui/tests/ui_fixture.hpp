// UI apps for the tests: without a window (a viewport set by hand) or behind a headless window that the tests
// feed SDL events; helpers to build trees and read layout back.
#pragma once

#include "engine/ui/plugin.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_test {

using namespace engine::ui;

struct UiApp {
    engine::App app;

    explicit UiApp(float width = 1024.0f, float height = 640.0f, float scale = 1.0f) {
        app.add_plugins(UiPlugin{});
        app.insert_resource(UiViewport{width, height, scale});
    }
    explicit UiApp(const engine::WindowPlugin& window) {
        app.add_plugins(window);
        app.add_plugins(UiPlugin{});
    }
    // Behind a headless window of this logical size: the viewport and the pointer come from the window layer.
    static UiApp windowed(std::uint32_t width, std::uint32_t height, float scale) {
        engine::WindowPlugin window;
        window.headless = true;
        window.primary.width = width;
        window.primary.height = height;
        window.primary.scale_factor_override = scale;
        return UiApp(window);
    }
    engine::World& world() { return app.world(); }
    void frame() { app.update_by(engine::Duration{0}); }
    void push(const SDL_Event& event) { engine::push_event(world(), event); }

    engine::Entity node(Node n, engine::Entity parent = engine::Entity::null()) {
        const engine::Entity e = world().spawn_with(n);
        if (!parent.is_null()) world().set_parent(e, parent);
        return e;
    }
    engine::Entity text(Node n, UiText t, engine::Entity parent = engine::Entity::null()) {
        const engine::Entity e = node(n, parent);
        world().insert(e, std::move(t));
        return e;
    }
    const ComputedNode& computed(engine::Entity e) {
        const ComputedNode* c = world().get<ComputedNode>(e);
        EXPECT_NE(c, nullptr);
        static const ComputedNode none;
        return c != nullptr ? *c : none;
    }
    const TextLayout& text_layout(engine::Entity e) {
        const TextLayout* t = world().get<TextLayout>(e);
        EXPECT_NE(t, nullptr);
        static const TextLayout none;
        return t != nullptr ? *t : none;
    }
};

enum class Pointer { Move, Press, Release, Leave };

// The SDL event a player's mouse makes, at logical window coordinates.
inline SDL_Event mouse(Pointer what, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    switch (what) {
        case Pointer::Move:
            e.type = SDL_MOUSEMOTION;
            e.motion.x = x;
            e.motion.y = y;
            break;
        case Pointer::Press:
        case Pointer::Release:
            e.type = what == Pointer::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = button;
            e.button.x = x;
            e.button.y = y;
            break;
        case Pointer::Leave:
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_LEAVE;
            break;
    }
    return e;
}

inline Node sized(Val w, Val h, FlexDirection dir = FlexDirection::Column) {
    Node n;
    n.width = w;
    n.height = h;
    n.flex_direction = dir;
    return n;
}

}  // namespace ui_test

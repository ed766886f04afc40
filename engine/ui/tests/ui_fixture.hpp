// A UI app without a window: the plugin, a viewport, and helpers to build trees and read layout back.
#pragma once

#include "engine/ui/plugin.hpp"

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
    engine::World& world() { return app.world(); }
    void frame() { app.update_by(engine::Duration{0}); }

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
    void pointer(const std::vector<PointerEvent>& events) {
        for (const PointerEvent& ev : events) world().write_message(ev);
    }
};

inline Node sized(Val w, Val h, FlexDirection dir = FlexDirection::Column) {
    Node n;
    n.width = w;
    n.height = h;
    n.flex_direction = dir;
    return n;
}

}  // namespace ui_test

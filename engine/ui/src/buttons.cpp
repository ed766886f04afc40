// Button state from the window's pointer events, hit-tested on the layout of the previous frame (what the
// player sees).
#include "engine/ecs/ecs.hpp"
#include "systems.hpp"

#include <cmath>

namespace engine::ui::detail {

namespace {

// Folds the pending pointer events into a copy of the stored pointer, then derives hover from the
// final position and writes the copy back. The hit test walks the stack from its end, so the
// front-most button under the point wins and a miss gives the null entity. A press only remembers
// its button; activation waits for a release over that same button.
Entity button_at(const UiStack& stack, const ButtonBoxes& buttons, float x, float y) {
    for (auto it = stack.entities.rbegin(); it != stack.entities.rend(); ++it) {
        const auto row = buttons.get(*it);
        if (row && std::get<1>(*row).contains(x, y)) return *it;
    }
    return Entity::null();
}

}  // namespace

void update_buttons(MessageReader<PointerEvent> events, Res<UiViewport> viewport, Res<UiStack> stack,
                    ResMut<UiPointer> pointer, ButtonBoxes buttons, NodeBoxes nodes, HoverFlags hover_flags,
                    Commands commands) {
    const float scale = viewport->scale();
    UiPointer p = pointer.get();
    auto release_press = [&] {
        if (!p.pressed.is_null() && nodes.contains(p.pressed)) commands.entity(p.pressed).remove<Pressed>();
        p.pressed = Entity::null();
    };
    for (const PointerEvent& event : events.read()) {
        if (event.kind == PointerEvent::Kind::Left) {
            p.inside = false;
            release_press();
            continue;
        }
        // NaN or infinity would poison the stored position, so the last finite one stays.
        if (!std::isfinite(event.x) || !std::isfinite(event.y)) continue;
        p.inside = true;
        p.x = event.x * scale;
        p.y = event.y * scale;
        // Middle and right clicks move the pointer like any event but neither press nor activate.
        if (event.button != PointerButton::Left) continue;
        if (event.kind == PointerEvent::Kind::Pressed) {
            release_press();
            p.pressed = button_at(*stack, buttons, p.x, p.y);
            if (!p.pressed.is_null()) commands.entity(p.pressed).insert(Pressed{});
        } else if (event.kind == PointerEvent::Kind::Released) {
            // Saved first, because release_press resets p.pressed before the comparison below.
            const Entity pressed = p.pressed;
            release_press();
            if (!pressed.is_null() && button_at(*stack, buttons, p.x, p.y) == pressed)
                commands.trigger_for(ButtonActivated{pressed}, pressed);
        }
    }
    // An entity that stopped being a button is forgotten here, so a later release cannot activate
    // it.
    if (!p.pressed.is_null() && !buttons.contains(p.pressed)) p.pressed = Entity::null();
    const Entity hovered = p.inside ? button_at(*stack, buttons, p.x, p.y) : Entity::null();
    // With the pointer outside, hovered is null and the flags turn false.
    for (auto [e, hover] : hover_flags) hover.set_if_different(Hovered{e == hovered});
    pointer.set_if_different(p);
}

}  // namespace engine::ui::detail

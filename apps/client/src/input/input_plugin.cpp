// The eight per-frame input systems: focus, the unfocused zero, and the keyboard and gamepad bindings.
#include "zandrel_client/input/input_plugin.hpp"

#include <cmath>

#include "engine/ecs/ecs.hpp"

namespace zandrel_client::input {
namespace {

using controller::GamepadButton;
using controller::Stick;
using engine::KeyCode;
using zandrel_network::ClientPlayerInput;

// Player input is rebuilt field by field on each focused frame from keys and pads. The focus
// system runs first and the clearing system second, so on losing focus everything held is released
// at once; the collectors then return early and leave the cleared value alone. While focused, each
// collector overwrites only its own fields through update_input, and releases are written just
// like presses. The view step is separate: it reacts to fresh presses and changes its own
// resource.
constexpr std::uint64_t kViewSteps = 3;

// Opposite keys held together cancel to 0.
float key_axis(const engine::KeyboardInput& keys, KeyCode plus, KeyCode minus) {
    return (keys.pressed(plus) ? 1.0f : 0.0f) - (keys.pressed(minus) ? 1.0f : 0.0f);
}

// A stick beyond the dead zone, rescaled so the dead zone's edge is 0 and full deflection 1; else the
// keys, as a unit vector or zero.
Stick stick_or_keys(std::optional<Stick> stick, const engine::KeyboardInput& keys, KeyCode right,
                    KeyCode left, KeyCode up, KeyCode down) {
    // A usable stick beyond the dead zone wins over the keys. One that is missing, not finite or
    // inside the zone leaves the choice to them.
    if (stick && std::isfinite(stick->x) && std::isfinite(stick->y)) {
        const float length = std::sqrt(stick->x * stick->x + stick->y * stick->y);
        if (length > kStickDeadZone) {
            // If the dead zone were 0.2, a stick length of 0.6 would give 0.4 / 0.8 = 0.5. The cap
            // matters for sticks whose corners reach a length above 1.
            const float scale = std::min((length - kStickDeadZone) / (1.0f - kStickDeadZone), 1.0f);
            return {stick->x / length * scale, stick->y / length * scale};
        }
    }
    const float x = key_axis(keys, right, left);
    const float y = key_axis(keys, up, down);
    // Returning here avoids dividing by a zero length.
    if (x == 0.0f && y == 0.0f) return {};
    // Two keys at once give about (0.71, 0.71), so a diagonal is no faster than a straight
    // direction.
    const float length = std::sqrt(x * x + y * y);
    return {x / length, y / length};
}

// Null when the pending resource is absent; the pointer is handed on to the pad reads as it is.
engine::ControllerDeviceQueue* queue(const PendingPads& pending) {
    return pending ? &pending.unmarked() : nullptr;
}

// Writes the fields edit changes; the resource is marked changed only when a value differs.
template <class Edit>
void update_input(engine::ResMut<ClientPlayerInput>& input, Edit edit) {
    // Editing a full copy preserves the fields that other collectors have written this frame.
    ClientPlayerInput next = input.get();
    edit(next.input);
    input.set_if_different(next);
}

}  // namespace

void update_client_input_focus(engine::ResMut<ClientInputFocus> focus, PrimaryWindows windows,
                               engine::MessageReader<engine::WindowFocused> messages) {
    const auto window = windows.single();
    // Without exactly one primary window the focus messages wait for a frame that has one.
    if (!window) return;
    const auto& [entity, state] = *window;
    ClientInputFocus next = focus.get();
    // The first frame with a window takes the window's own state, because focus gained earlier
    // need not arrive as a message. Messages are applied after this, so newer news wins over the
    // seed.
    if (!next.seeded) {
        next.focused = state.focused;
        next.seeded = true;
    }
    // Messages for other windows are read and ignored; of several for this window the last one
    // counts.
    for (const engine::WindowFocused& m : messages.read())
        if (m.window == entity) next.focused = m.focused;
    focus.set_if_different(next);
}

void clear_input_when_unfocused(engine::Res<ClientInputFocus> focus,
                                engine::ResMut<ClientPlayerInput> input) {
    // Resets the whole input, not just some fields. This has to run after the focus update and
    // before the collectors to act in the frame the focus is lost.
    if (!focus->focused) input.set_if_different(ClientPlayerInput{});
}

void collect_movement_input(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                            Gamepads pads, PendingPads pending, engine::ResMut<ClientPlayerInput> input) {
    if (!focus->focused) return;
    // With nothing held this is zero and is still written, which is what stops the movement.
    const Stick v = stick_or_keys(pads.unmarked().left_stick(queue(pending)), *keys, KeyCode::KeyD,
                                  KeyCode::KeyA, KeyCode::KeyW, KeyCode::KeyS);
    update_input(input, [&](auto& in) { in.movement = {v.x, v.y}; });
}

void cycle_view_step(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                     engine::OptionRes<subzandrel::ActiveView> view, Gamepads pads, PendingPads pending,
                     engine::ResMut<subzandrel::ViewStep> step, engine::Local<bool> stick_was_held) {
    // The edge is followed while unfocused too, so a click held across a focus gain is no fresh press.
    const bool held = pads.unmarked().pressed(GamepadButton::RightStick, queue(pending));
    // The held state is stored before the early returns below, so a click held while entering the
    // right subworld does not count as fresh either.
    const bool rising = held && !*stick_was_held;
    *stick_was_held = held;
    if (!focus->focused) return;
    // The step can change only while the active view is in the subworld with value 1; with no view
    // or no subworld the press has no effect.
    if (!view || !view->subworld || view->subworld->value != 1) return;
    // Steps run 0, 1, 2 and back to 0. The key and the stick click in the same frame still advance
    // by one.
    if (keys->just_pressed(KeyCode::F4) || rising) step->value = (step.get().value + 1) % kViewSteps;
}

void collect_gaze_input(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                        IntentHolders controlled, Gamepads pads, PendingPads pending,
                        engine::ResMut<ClientPlayerInput> input) {
    if (!focus->focused) return;
    // Without a holder the gaze is not touched, so it keeps the value it had.
    if (controlled.empty()) return;
    const Stick v = stick_or_keys(pads.unmarked().right_stick(queue(pending)), *keys, KeyCode::KeyL,
                                  KeyCode::KeyJ, KeyCode::KeyI, KeyCode::KeyK);
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Zero, subnormal and non-finite lengths are refused before the division; the gaze then
    // becomes the default intent.
    const bool usable = std::isnormal(length) && length > 0.0f;
    update_input(input, [&](auto& in) {
        // Dividing by the length again drops how far the stick is pushed: a half deflection gives
        // the same unit gaze as a full one.
        in.gaze = usable ? zandrel_world_data::input::GazeIntent{v.x / length, v.y / length}
                         : zandrel_world_data::input::GazeIntent{};
    });
}

void collect_attack_input(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                          Gamepads pads, PendingPads pending, engine::ResMut<ClientPlayerInput> input) {
    if (!focus->focused) return;
    auto& pad = pads.unmarked();
    // The key and trigger used here also set portal in collect_locomotion_input, and those of the
    // secondary attack also set fly. One press raises both fields, so a change of binding has to
    // consider both systems.
    const bool attack =
        keys->pressed(KeyCode::Digit4) || pad.pressed(GamepadButton::RightTrigger, queue(pending));
    const bool secondary =
        keys->pressed(KeyCode::Digit1) || pad.pressed(GamepadButton::LeftTrigger, queue(pending));
    update_input(input, [&](auto& in) {
        in.attack.pressed = attack;
        in.attack_secondary.pressed = secondary;
    });
}

void collect_locomotion_input(engine::Res<engine::KeyboardInput> keys, engine::Res<ClientInputFocus> focus,
                              Gamepads pads, PendingPads pending, engine::ResMut<ClientPlayerInput> input) {
    if (!focus->focused) return;
    auto& pad = pads.unmarked();
    auto* q = queue(pending);
    const bool run = keys->pressed(KeyCode::ShiftLeft) || keys->pressed(KeyCode::ShiftRight) ||
                     pad.pressed(GamepadButton::West, q);
    const bool dash = keys->pressed(KeyCode::Space) || pad.pressed(GamepadButton::East, q);
    const bool jump = keys->pressed(KeyCode::Digit2) || pad.pressed(GamepadButton::LeftShoulder, q);
    const bool fly = keys->pressed(KeyCode::Digit1) || pad.pressed(GamepadButton::LeftTrigger, q);
    const bool portal = keys->pressed(KeyCode::Digit4) || pad.pressed(GamepadButton::RightTrigger, q);
    // All five fields hold the current state of the buttons, not the moment of pressing, so they
    // stay true for as long as the button is down.
    update_input(input, [&](auto& in) {
        in.run.pressed = run;
        in.dash.pressed = dash;
        in.jump.pressed = jump;
        in.fly.pressed = fly;
        in.portal.pressed = portal;
    });
}

void collect_death_confirmation_input(engine::Res<engine::KeyboardInput> keys,
                                      engine::Res<ClientInputFocus> focus, Gamepads pads, PendingPads pending,
                                      engine::ResMut<ClientPlayerInput> input) {
    if (!focus->focused) return;
    const bool confirm =
        keys->pressed(KeyCode::KeyE) || pads.unmarked().pressed(GamepadButton::South, queue(pending));
    // Also a held state: it stays true while the key or button is down and turns false on the
    // first focused frame after release.
    update_input(input, [&](auto& in) { in.death_confirm.pressed = confirm; });
}

// The chain fixes the order. Focus must be known before the clearing, and the clearing must come
// before the collectors, or it could wipe what they just wrote.
engine::Config player_input_chain() {
    return engine::chain(
        engine::system<update_client_input_focus>(), engine::system<clear_input_when_unfocused>(),
        engine::system<collect_movement_input>(), engine::system<cycle_view_step>(),
        engine::system<collect_gaze_input>(), engine::system<collect_attack_input>(),
        engine::system<collect_locomotion_input>(), engine::system<collect_death_confirmation_input>());
}

void add_player_input_systems(engine::App& app) { app.add_systems(engine::Update, player_input_chain()); }

}  // namespace zandrel_client::input

// Translation of SDL events into the window's state and messages, run once per frame in First.
#include "pump.hpp"

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/window/sdl_events.hpp"

namespace engine {
namespace {

// Enough for any real frame; a flood beyond it is still translated, only not kept for the UI.
constexpr std::size_t kMaxKeptEvents = 4096;

// Drains the backend's queue once per frame and turns each event into state and messages.
// pump_window_events empties the per-frame state, bundles references to everything an event may
// touch into a PumpTarget, and hands each polled event to translate, which passes window events on
// to on_window_event. Events apply in arrival order, so the state shows where the frame ended,
// while the pointer messages keep the steps between. The bundle holds references, one possibly to
// a local, so it must not outlive the pump call.
struct PumpTarget {
    World& world;
    // Null when there is no single primary window; messages are still written and then carry the
    // null entity.
    Entity entity;
    Window& window;
    WindowBackend& backend;
    KeyboardInput& keys;
    PointerState& pointer;
    ControllerDeviceQueue& controllers;
    bool exit_on_close;
};

// For other buttons, such as side buttons, the result is empty and translate drops the whole
// event, position included.
std::optional<PointerButton> pointer_button(Uint8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return PointerButton::Left;
        case SDL_BUTTON_MIDDLE:
            return PointerButton::Middle;
        case SDL_BUTTON_RIGHT:
            return PointerButton::Right;
        default:
            return std::nullopt;
    }
}

// The message goes out even if the flag already had this value: SHOWN followed by EXPOSED sends
// two.
void set_occluded(PumpTarget& t, bool occluded) {
    t.window.occluded = occluded;
    t.world.write_message(WindowOccluded{t.entity, occluded});
}

void on_window_event(PumpTarget& t, const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            t.window.focused = true;
            t.world.write_message(WindowFocused{t.entity, true});
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            t.window.focused = false;
            // The key-up events of held keys go to whoever has focus now.
            t.keys.release_all();
            t.world.write_message(WindowFocused{t.entity, false});
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            set_occluded(t, true);
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_EXPOSED:
            set_occluded(t, false);
            break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (t.backend.headless() && e.data1 >= 0 && e.data2 >= 0)
                t.backend.resized(static_cast<std::uint32_t>(e.data1), static_cast<std::uint32_t>(e.data2));
            refresh_sizes(t.window, t.backend);
            // Carries the drawable size just read from the backend, not the event's own numbers,
            // which are in window units.
            t.world.write_message(WindowResized{t.entity, t.window.physical_width, t.window.physical_height});
            break;
        case SDL_WINDOWEVENT_LEAVE:
            t.pointer.inside = false;
            // The pointer keeps its last position, which the message reports; the button is only a
            // filler for this kind.
            t.world.write_message(PointerEvent{PointerEvent::Kind::Left, PointerButton::Left, t.pointer.x,
                                               t.pointer.y, t.entity});
            break;
        case SDL_WINDOWEVENT_CLOSE:
            t.world.write_message(WindowCloseRequested{t.entity});
            if (t.exit_on_close) t.world.write_message(AppExit{});
            break;
        default:
            break;
    }
}

void translate(PumpTarget& t, const SDL_Event& e) {
    switch (e.type) {
        // Ends the application whatever exit_on_close says; that setting applies only to the
        // window's close event.
        case SDL_QUIT:
            t.world.write_message(AppExit{});
            break;
        case SDL_WINDOWEVENT:
            on_window_event(t, e.window);
            break;
        case SDL_KEYDOWN:
            // press() ignores repeats of a held key, but after a focus loss has released the key,
            // a repeat would look like a new press.
            if (e.key.repeat != 0) break;
            // SDL scancodes and KeyCode share the USB HID numbering, so a cast is enough (Return
            // is 40 in both). The range check matters because KeyboardInput wraps its index: 516 %
            // 512 = 4 would press KeyA.
            if (e.key.keysym.scancode >= 0 &&
                e.key.keysym.scancode < static_cast<int>(KeyboardInput::key_count))
                t.keys.press(static_cast<KeyCode>(e.key.keysym.scancode));
            break;
        case SDL_KEYUP:
            if (e.key.keysym.scancode >= 0 &&
                e.key.keysym.scancode < static_cast<int>(KeyboardInput::key_count))
                t.keys.release(static_cast<KeyCode>(e.key.keysym.scancode));
            break;
        case SDL_MOUSEMOTION:
            t.pointer.inside = true;
            t.pointer.x = static_cast<float>(e.motion.x);
            t.pointer.y = static_cast<float>(e.motion.y);
            t.world.write_message(PointerEvent{PointerEvent::Kind::Moved, PointerButton::Left, t.pointer.x,
                                               t.pointer.y, t.entity});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const auto button = pointer_button(e.button.button);
            if (!button) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            const std::uint8_t bit = PointerState::bit(*button);
            // A button event also places the pointer, so a click with no motion before it still
            // lands where it happened.
            t.pointer.inside = true;
            t.pointer.x = static_cast<float>(e.button.x);
            t.pointer.y = static_cast<float>(e.button.y);
            if (down) {
                t.pointer.held |= bit;
                // Bits add up over the frame: a left press and release in one pump leave held 0,
                // pressed 1 and released 1.
                t.pointer.pressed |= bit;
            } else {
                t.pointer.held &= static_cast<std::uint8_t>(~bit);
                t.pointer.released |= bit;
            }
            t.world.write_message(
                PointerEvent{down ? PointerEvent::Kind::Pressed : PointerEvent::Kind::Released, *button,
                             t.pointer.x, t.pointer.y, t.entity});
            break;
        }
        case SDL_MOUSEWHEEL: {
            // SDL reports flipped ("natural") scrolling with opposite signs; −1 turns it back.
            // Several wheel events in a frame add up.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            t.pointer.wheel_x += flip * static_cast<float>(e.wheel.x);
            t.pointer.wheel_y += flip * static_cast<float>(e.wheel.y);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            t.controllers.push({ControllerDeviceEvent::Kind::Added, e.cdevice.which});
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            t.controllers.push({ControllerDeviceEvent::Kind::Removed, e.cdevice.which});
            break;
        default:
            break;
    }
}

}  // namespace

// The factor comes from the widths alone: 1600 physical over 800 logical gives 2. An override is
// left untouched and still wins in scale_factor().
void refresh_sizes(Window& window, const WindowBackend& backend) {
    backend.sizes(window.logical_width, window.logical_height, window.physical_width, window.physical_height);
    // A minimised window can report zero; the last real factor stays until it has a size again.
    if (window.logical_width > 0 && window.physical_width > 0)
        window.system_scale_factor =
            static_cast<float>(window.physical_width) / static_cast<float>(window.logical_width);
}

void pump_window_events(World& world) {
    auto* native = world.resource<NativeWindow>();
    auto* keys = world.resource<KeyboardInput>();
    auto* pointer = world.resource<PointerState>();
    auto* controllers = world.resource<ControllerDeviceQueue>();
    auto* frame_events = world.resource<SdlFrameEvents>();
    const auto* settings = world.resource<PumpSettings>();
    // With any of these resources missing nothing is polled, so events stay in the backend's
    // queue.
    if (!native || !keys || !pointer || !controllers || !frame_events || !settings) return;
    // Clearing has to come before polling, or this frame's presses and scrolling would be wiped.
    // Held keys and buttons carry over.
    keys->clear_just();
    pointer->pressed = pointer->released = 0;
    pointer->wheel_x = pointer->wheel_y = 0.0f;
    frame_events->events.clear();

    const Entity entity = primary_window(world);
    Mut<Window> window = entity.is_null() ? Mut<Window>{} : world.get_mut<Window>(entity);
    Window scratch;  // events still drain when the window entity is gone
    // unmarked() gives write access without flagging a change, so the comparison after the loop
    // decides whether Changed<Window> fires.
    Window& target = window ? window.unmarked() : scratch;
    const Window before = target;
    PumpTarget t{world, entity,   target,       native->backend(),
                 *keys, *pointer, *controllers, settings->exit_on_close};
    SDL_Event event;
    while (native->backend().poll(event)) {
        if (frame_events->events.size() < kMaxKeptEvents) frame_events->events.push_back(event);
        translate(t, event);
    }
    // Read after the loop so that a resize in this frame already counts; with no window entity it
    // comes from the scratch window.
    pointer->scale_factor = target.scale_factor();
    // Only real changes reach the watchers of Changed<Window>.
    if (window && !(before == target)) window.set_changed();
}

}  // namespace engine

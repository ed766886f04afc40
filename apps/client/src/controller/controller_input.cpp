// Gamepad queries over every connected pad, after the arrivals and removals the window pump queued.
#include "zandrel_client/controller/controller_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/debug_text.hpp"

namespace zandrel_client::controller {
namespace {

// Index of a deflection in the total order of f32 values, so NaN and −0 compare deterministically.
std::int32_t total_order_key(float v) {
    // memcpy is the defined way to read a float's bits; casting the pointer would break the
    // aliasing rules.
    std::int32_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    // For negative floats a larger magnitude gives a larger integer, so the lower 31 bits are
    // flipped to reverse their order. −0 becomes -1, just below the 0 of +0.
    return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7fffffff) : bits;
}

}  // namespace

std::string debug(const GamepadError& e) { return "GamepadError(" + engine::debug_quoted(e.message) + ")"; }

// The clamp is for the one raw value beyond the scale: -32768 / 32767 is slightly less than -1.
float axis_value(std::int16_t raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

// Opens the backend before the object exists, so a ControllerInput made here has an opened one.
// The pointer is dereferenced at once and must not be null.
engine::Result<ControllerInput, GamepadError> ControllerInput::create(
    std::shared_ptr<GamepadBackend> backend) {
    auto opened = backend->open();
    if (!opened) return engine::Err(std::move(opened).error());
    return ControllerInput(std::move(backend));
}

// Drains the queue in arrival order; a null queue means there is nothing to apply. The id is a
// device index for an arrival but an instance id for a removal.
void ControllerInput::process_pending(engine::ControllerDeviceQueue* pending) {
    if (!pending) return;
    while (!pending->events.empty()) {
        // Copied, since pop_front destroys the element a reference would point to.
        const engine::ControllerDeviceEvent e = pending->events.front();
        pending->events.pop_front();
        if (e.kind == engine::ControllerDeviceEvent::Kind::Added)
            context_->device_added(e.id);
        else
            context_->device_removed(e.id);
    }
}

std::optional<Stick> ControllerInput::most_deflected(PadAxis x_axis, PadAxis y_axis) const {
    std::optional<Stick> kept;
    std::int32_t kept_key = 0;
    for (std::size_t pad = 0, n = context_->pad_count(); pad < n; ++pad) {
        // The y axis is negated, so a raw -32767 becomes +1.
        const Stick s{axis_value(context_->axis(pad, x_axis)), -axis_value(context_->axis(pad, y_axis))};
        // The squared length ranks sticks as the length would, without a square root.
        const std::int32_t key = total_order_key(s.x * s.x + s.y * s.y);
        // Equal deflections: the later pad wins.
        if (!kept || key >= kept_key) {
            kept = s;
            kept_key = key;
        }
    }
    // Empty only when no pad is connected; a pad at rest still yields a stick at zero.
    return kept;
}

std::optional<Stick> ControllerInput::left_stick(engine::ControllerDeviceQueue* pending) {
    process_pending(pending);
    return most_deflected(PadAxis::LeftX, PadAxis::LeftY);
}

std::optional<Stick> ControllerInput::right_stick(engine::ControllerDeviceQueue* pending) {
    process_pending(pending);
    return most_deflected(PadAxis::RightX, PadAxis::RightY);
}

bool ControllerInput::pressed(GamepadButton button, engine::ControllerDeviceQueue* pending) {
    process_pending(pending);
    for (std::size_t pad = 0, n = context_->pad_count(); pad < n; ++pad) {
        bool held = false;
        switch (button) {
            case GamepadButton::South:
                held = context_->button(pad, PadButton::South);
                break;
            case GamepadButton::East:
                held = context_->button(pad, PadButton::East);
                break;
            case GamepadButton::West:
                held = context_->button(pad, PadButton::West);
                break;
            case GamepadButton::LeftShoulder:
                held = context_->button(pad, PadButton::LeftShoulder);
                break;
            case GamepadButton::RightStick:
                held = context_->button(pad, PadButton::RightStick);
                break;
            case GamepadButton::LeftTrigger:
                // Triggers are axes, so they count as held from half travel: raw 16384 passes and
                // 16383 does not.
                held = axis_value(context_->axis(pad, PadAxis::TriggerLeft)) >= 0.5f;
                break;
            case GamepadButton::RightTrigger:
                held = axis_value(context_->axis(pad, PadAxis::TriggerRight)) >= 0.5f;
                break;
        }
        if (held) return true;
    }
    return false;
}

}  // namespace zandrel_client::controller

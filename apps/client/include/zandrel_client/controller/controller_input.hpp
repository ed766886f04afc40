// The gamepads as the input systems see them: every connected pad as one, any of them pressing a button and
// the most deflected stick speaking for all. The pad library sits behind GamepadBackend so tests can fake it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/result.hpp"
#include "engine/window/window.hpp"

namespace zandrel_client::controller {

// Raw controls as the pad library reports them; buttons by position, not by their printed label.
enum class PadAxis : std::uint8_t { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight };
enum class PadButton : std::uint8_t { South, East, West, LeftShoulder, RightStick };

// The buttons the game reads; the triggers count as held from half their travel on.
enum class GamepadButton : std::uint8_t {
    South,
    East,
    West,
    LeftShoulder,
    LeftTrigger,
    RightTrigger,
    RightStick,
};

// y points up, like KeyW.
struct Stick {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Stick&, const Stick&) = default;
};

struct GamepadError {
    std::string message;  // the pad library's own text
};
// The start-up diagnostic form: GamepadError("…").
std::string debug(const GamepadError& e);

// The pad library's context. Pads are kept in the library's order; a device that comes twice is opened once.
class GamepadBackend {
  public:
    virtual ~GamepadBackend() = default;
    virtual engine::Result<void, GamepadError> open() = 0;
    // Added: a device index; removed: an instance id (as the window pump queues them).
    virtual void device_added(std::int32_t device_index) = 0;
    virtual void device_removed(std::int32_t instance_id) = 0;
    virtual std::size_t pad_count() const = 0;
    virtual std::int16_t axis(std::size_t pad, PadAxis axis) const = 0;
    virtual bool button(std::size_t pad, PadButton button) const = 0;
};

// A main-thread resource: the pad library's context must stay on the thread that opened it. Each query
// first works through the gamepads that arrived or left since the last one (the window pump's queue; SDL's
// own event queue is never touched here), so each takes the resource for writing.
class ControllerInput {
  public:
    // Pads report while the window is unfocused, and buttons go by position.
    static engine::Result<ControllerInput, GamepadError> create(std::shared_ptr<GamepadBackend> backend);

    std::optional<Stick> left_stick(engine::ControllerDeviceQueue* pending = nullptr);
    std::optional<Stick> right_stick(engine::ControllerDeviceQueue* pending = nullptr);
    bool pressed(GamepadButton button, engine::ControllerDeviceQueue* pending = nullptr);

    GamepadBackend& backend() const { return *context_; }

  private:
    explicit ControllerInput(std::shared_ptr<GamepadBackend> backend) : context_(std::move(backend)) {}
    void process_pending(engine::ControllerDeviceQueue* pending);
    std::optional<Stick> most_deflected(PadAxis x_axis, PadAxis y_axis) const;

    std::shared_ptr<GamepadBackend> context_;
};

// The library's axis value as the game's f32 in [−1, 1].
float axis_value(std::int16_t raw);

}  // namespace zandrel_client::controller

// The primary window: its settings, its state as a component, the messages the event pump sends, and the
// plugin that opens it (SDL2 video, an OpenGL 3.3 core context current on the main thread) or, headless,
// stands in for it so tests can feed events through the same translation.
#pragma once

#include "engine/core/result.hpp"
#include "engine/ecs/app.hpp"
#include "engine/window/keys.hpp"
#include "engine/window/pointer.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace engine {

// How frames reach the screen; each maps to a swap interval (see WindowPlugin).
enum class PresentMode : std::uint8_t { AutoVsync, AutoNoVsync, Fifo, FifoRelaxed, Immediate, Mailbox };

std::string_view present_mode_name(PresentMode mode);

struct WindowSettings {
    std::string title = "Quillmere";
    std::uint32_t width = 1024;  // logical px
    std::uint32_t height = 640;  // logical px
    bool resizable = true;
    PresentMode present_mode = PresentMode::AutoVsync;
    // When set, replaces the scale factor the system reports.
    std::optional<float> scale_factor_override;
};

// The window's state, a component of the window entity, kept up to date by the pump.
struct Window {
    std::string title;
    bool resizable = true;
    PresentMode present_mode = PresentMode::AutoVsync;
    std::uint32_t logical_width = 0;
    std::uint32_t logical_height = 0;
    std::uint32_t physical_width = 0;  // drawable size
    std::uint32_t physical_height = 0;
    float system_scale_factor = 1.0f;  // drawable ÷ window size
    std::optional<float> scale_factor_override;
    bool focused = false;
    bool occluded = false;

    float scale_factor() const { return scale_factor_override.value_or(system_scale_factor); }
    friend bool operator==(const Window&, const Window&) = default;
};

// Marks the window the game draws into.
struct PrimaryWindow {};

struct WindowFocused {
    Entity window;
    bool focused = false;
};
// SDL2 reports no occlusion of its own: hidden or minimised counts as occluded; shown, restored or
// exposed as not.
struct WindowOccluded {
    Entity window;
    bool occluded = false;
};
struct WindowResized {
    Entity window;
    std::uint32_t physical_width = 0;
    std::uint32_t physical_height = 0;
};
struct WindowCloseRequested {
    Entity window;
};

// Gamepads that came and went, in the order SDL announced them; the gamepad reader drains this queue
// (the pump is the only place that takes events from SDL, so the reader cannot see them itself).
struct ControllerDeviceEvent {
    enum class Kind : std::uint8_t { Added, Removed };
    Kind kind = Kind::Added;
    // Added: the device index to open; Removed: the joystick instance id.
    std::int32_t id = 0;
    friend bool operator==(const ControllerDeviceEvent&, const ControllerDeviceEvent&) = default;
};
struct ControllerDeviceQueue {
    // Bounded: a reader that never drains it loses the oldest events, never memory.
    static constexpr std::size_t capacity = 256;
    std::deque<ControllerDeviceEvent> events;
    void push(ControllerDeviceEvent e) {
        if (events.size() == capacity) events.pop_front();
        events.push_back(e);
    }
};

struct WindowError {
    std::string message;  // SDL's own text after what failed
};
std::string to_string(const WindowError& e);

class WindowBackend;

// The platform window behind the primary window entity, a main-thread resource. The GL context it owns
// is current on the main thread from the plugin's build on; the renderer presents through it.
class NativeWindow {
  public:
    explicit NativeWindow(std::shared_ptr<WindowBackend> backend);
    bool headless() const;
    // Shows the finished frame (swaps buffers); nothing when headless.
    void present() const;
    // The SDL_Window* and SDL_GLContext, for code that must hand them to SDL-based libraries (UI backends);
    // null when headless.
    void* sdl_window() const;
    void* gl_context() const;
    // The swap interval in use (−1 adaptive, 0, 1), as set when the window opened.
    int swap_interval() const;
    WindowBackend& backend() const { return *backend_; }

  private:
    std::shared_ptr<WindowBackend> backend_;
};

// Opens the primary window and registers the event pump in First (the only caller of SDL_PollEvent):
// keyboard, pointer, focus, occlusion, resize, close (→ AppExit) and gamepad arrival/removal.
struct WindowPlugin {
    WindowSettings primary;
    // No SDL video at all; events come only from push_event (window/sdl_events.hpp).
    bool headless = false;
    // Closing the window ends the application.
    bool exit_on_close = true;

    // Opens everything; an error carries SDL's text and leaves the app without a window.
    Result<void, WindowError> try_build(App& app) const;
    // As try_build; a failure is logged and ends the application after its first frame.
    void build(App& app) const;
};

// The primary window entity, or null when there is none or more than one.
Entity primary_window(World& world);

}  // namespace engine

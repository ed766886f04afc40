// The window plugin: opens SDL2 video, the primary window and its GL 3.3 core context (or the headless
// stand-in), spawns the window entity and registers the event pump.
#include "backend.hpp"
#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/window/sdl_events.hpp"
#include "pump.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Opens the primary window behind one WindowBackend interface, either in memory or over SDL2 and
// OpenGL, and hands it to the app as a NativeWindow. try_build picks the backend, spawns a Window
// entity from it, then registers the messages, input resources and the pump system that reads the
// backend's events. Failures while opening travel back as a WindowError; build turns such an error
// into a log line and an application exit. The backend is shared by pointer, and NativeWindow
// forwards its calls to it.
constexpr std::string_view kTarget = "window";

// Stands in for SDL with a queue and two numbers. Injected events come back from poll in the order
// they were pushed, and logical and physical sizes are always equal, so a window of 800 by 500
// reports 800 by 500 for both.
class HeadlessBackend final : public WindowBackend {
  public:
    explicit HeadlessBackend(const WindowSettings& s) : width_(s.width), height_(s.height) {}
    bool headless() const override { return true; }
    bool poll(SDL_Event& event) override {
        // An empty queue leaves the caller's event untouched, so its content counts only after a
        // true result.
        if (queue_.empty()) return false;
        event = queue_.front();
        queue_.pop_front();
        return true;
    }
    void push(const SDL_Event& event) override {
        // Bounded like SDL's own queue: the oldest injected event goes first.
        if (queue_.size() == 65535) queue_.pop_front();
        queue_.push_back(event);
    }
    void sizes(std::uint32_t& lw, std::uint32_t& lh, std::uint32_t& pw, std::uint32_t& ph) const override {
        lw = pw = width_;
        lh = ph = height_;
    }
    bool has_focus() const override { return true; }
    void present() override {}
    // With no real window to ask, the size has to be stored here for later calls of sizes to
    // report it.
    void resized(std::uint32_t w, std::uint32_t h) override {
        width_ = w;
        height_ = h;
    }

  private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::deque<SDL_Event> queue_;
};

// Owns the window, its context and one reference to SDL's video subsystem, all taken over from
// open_sdl once every step there has succeeded.
class SdlBackend final : public WindowBackend {
  public:
    SdlBackend(SDL_Window* window, SDL_GLContext context, int interval)
        : window_(window), context_(context), interval_(interval) {}
    // Teardown reverses the order of creation: the context needs its window, and both need the
    // video subsystem. SDL counts subsystem references, so this gives back just the one taken in
    // open_sdl.
    ~SdlBackend() override {
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A copy would delete the same context and window a second time.
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    bool headless() const override { return false; }
    bool poll(SDL_Event& event) override { return SDL_PollEvent(&event) == 1; }
    void push(const SDL_Event& event) override {
        // SDL_PushEvent takes a non-const pointer and copies the event into SDL's queue, so a
        // local copy is enough. A negative result is a failure; zero means an event filter
        // swallowed the event, which is not logged.
        SDL_Event copy = event;
        if (SDL_PushEvent(&copy) < 0) log::warn(kTarget, "event dropped: {}", SDL_GetError());
    }
    void sizes(std::uint32_t& lw, std::uint32_t& lh, std::uint32_t& pw, std::uint32_t& ph) const override {
        int w = 0, h = 0, dw = 0, dh = 0;
        // The window size is in logical units and the drawable size in pixels. On a high-DPI
        // display a window of 800 by 600 may have a drawable of 1600 by 1200.
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        // A negative int would wrap to a huge unsigned size, so it becomes zero first.
        lw = static_cast<std::uint32_t>(std::max(w, 0));
        lh = static_cast<std::uint32_t>(std::max(h, 0));
        pw = static_cast<std::uint32_t>(std::max(dw, 0));
        ph = static_cast<std::uint32_t>(std::max(dh, 0));
    }
    bool has_focus() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }
    void present() override { SDL_GL_SwapWindow(window_); }
    SDL_Window* window() const override { return window_; }
    SDL_GLContext gl_context() const override { return context_; }
    int swap_interval() const override { return interval_; }

  private:
    SDL_Window* window_;
    SDL_GLContext context_;
    int interval_;
};

// Has the signature SDL demands of a log callback. The category is ignored, so every SDL message
// is logged under "sdl" with only its priority translated.
void sdl_log(void*, int, SDL_LogPriority priority, const char* message) {
    log::Level level = log::Level::Info;
    switch (priority) {
        case SDL_LOG_PRIORITY_VERBOSE:
            level = log::Level::Trace;
            break;
        case SDL_LOG_PRIORITY_DEBUG:
            level = log::Level::Debug;
            break;
        case SDL_LOG_PRIORITY_INFO:
            level = log::Level::Info;
            break;
        case SDL_LOG_PRIORITY_WARN:
            level = log::Level::Warn;
            break;
        // Takes the error and critical priorities, and any value SDL may pass beyond the named
        // ones.
        default:
            level = log::Level::Error;
            break;
    }
    log::write(level, "sdl", message != nullptr ? message : "");
}

// −1 asks for adaptive sync; drivers that refuse it get plain vsync.
int apply_present_mode(PresentMode mode) {
    // Returns the interval that SDL accepted, which can differ from the mode asked for. Mailbox
    // has no counterpart among swap intervals and is treated as Fifo. If every attempt of a case
    // fails, the code after the switch warns and reports 0.
    switch (mode) {
        case PresentMode::AutoVsync:
        case PresentMode::FifoRelaxed:
            if (SDL_GL_SetSwapInterval(-1) == 0) return -1;
            log::debug(kTarget, "adaptive vsync refused ({}), using vsync", SDL_GetError());
            if (SDL_GL_SetSwapInterval(1) == 0) return 1;
            break;
        case PresentMode::Fifo:
        case PresentMode::Mailbox:
            if (SDL_GL_SetSwapInterval(1) == 0) return 1;
            break;
        case PresentMode::AutoNoVsync:
        case PresentMode::Immediate:
            if (SDL_GL_SetSwapInterval(0) == 0) return 0;
            break;
    }
    log::warn(kTarget, "swap interval refused: {}", SDL_GetError());
    return 0;
}

// Each failure undoes what was set up before it, in reverse order, so an error leaves no window or
// video reference behind. Only the last line passes ownership to an SdlBackend.
Result<std::shared_ptr<WindowBackend>, WindowError> open_sdl(const WindowSettings& s) {
    // Set before the video subsystem starts, so that messages from its initialisation already
    // reach the engine's log.
    SDL_LogSetOutputFunction(sdl_log, nullptr);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Err(WindowError{std::string("video could not be initialised: ") + SDL_GetError()});
    // The GL attributes must be set before the window is created, because its pixel format is
    // chosen then.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Depth and stencil sizes are minimums, so zero asks for neither buffer but does not forbid a
    // format that has them.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // SDL takes signed sizes. The clamp keeps the cast in range and the window non-empty: 0
    // becomes 1 and 20000 becomes 16384.
    const int w = static_cast<int>(std::clamp<std::uint32_t>(s.width, 1, 16384));
    const int h = static_cast<int>(std::clamp<std::uint32_t>(s.height, 1, 16384));
    // An sRGB-capable framebuffer lets the renderer resolve its picture straight into the window; a system
    // without one gets a plain window, and the renderer copies its picture over instead.
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);
    SDL_Window* window =
        SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (window == nullptr) {
        log::debug(kTarget, "no sRGB-capable window ({}), opening a plain one", SDL_GetError());
        // Attributes stay set between calls, so the sRGB request has to be withdrawn before the
        // second attempt.
        SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
        window =
            SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    }
    if (window == nullptr) {
        // The message is copied before the cleanup, since further SDL calls may replace the text
        // SDL_GetError returns.
        WindowError e{std::string("window could not be created: ") + SDL_GetError()};
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return Err(std::move(e));
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        WindowError e{std::string("OpenGL 3.3 core context could not be created: ") + SDL_GetError()};
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return Err(std::move(e));
    }
    // The swap interval applies to the current context, so this must come before
    // apply_present_mode.
    SDL_GL_MakeCurrent(window, context);
    const int interval = apply_present_mode(s.present_mode);
    return std::shared_ptr<WindowBackend>(std::make_shared<SdlBackend>(window, context, interval));
}

}  // namespace

std::string_view present_mode_name(PresentMode mode) {
    // There is no default case, which lets a compiler warn when a new mode is not handled. The
    // return after the switch covers values outside the enumeration.
    switch (mode) {
        case PresentMode::AutoVsync:
            return "AutoVsync";
        case PresentMode::AutoNoVsync:
            return "AutoNoVsync";
        case PresentMode::Fifo:
            return "Fifo";
        case PresentMode::FifoRelaxed:
            return "FifoRelaxed";
        case PresentMode::Immediate:
            return "Immediate";
        case PresentMode::Mailbox:
            return "Mailbox";
    }
    return "AutoVsync";
}

std::string to_string(const WindowError& e) { return e.message; }

NativeWindow::NativeWindow(std::shared_ptr<WindowBackend> backend) : backend_(std::move(backend)) {}
bool NativeWindow::headless() const { return backend_->headless(); }
void NativeWindow::present() const { backend_->present(); }
void* NativeWindow::sdl_window() const { return backend_->window(); }
void* NativeWindow::gl_context() const { return backend_->gl_context(); }
int NativeWindow::swap_interval() const { return backend_->swap_interval(); }

// Gives a result only when exactly one entity has both PrimaryWindow and Window. With none, or as
// soon as a second one is met, it returns the null entity, so callers must check for it.
Entity primary_window(World& world) {
    Entity found = Entity::null();
    for (auto [e] : world.query<Entity, With<PrimaryWindow>, With<Window>>()) {
        if (found != Entity::null()) return Entity::null();
        found = e;
    }
    return found;
}

// The backend is opened before the app is touched, so a returned error leaves the app as it was.
Result<void, WindowError> WindowPlugin::try_build(App& app) const {
    std::shared_ptr<WindowBackend> backend;
    if (headless) {
        backend = std::make_shared<HeadlessBackend>(primary);
    } else {
        auto opened = open_sdl(primary);
        if (!opened) return Err(std::move(opened).error());
        backend = std::move(*opened);
    }
    World& world = app.world();
    Window window;
    window.title = primary.title;
    window.resizable = primary.resizable;
    window.present_mode = primary.present_mode;
    window.scale_factor_override = primary.scale_factor_override;
    window.focused = backend->has_focus();
    // Needs the backend, so it has to stay above the move into NativeWindow, which leaves this
    // pointer empty.
    refresh_sizes(window, *backend);
    world.spawn_with(std::move(window), PrimaryWindow{});

    app.add_message<WindowFocused>()
        .add_message<WindowOccluded>()
        .add_message<WindowResized>()
        .add_message<WindowCloseRequested>()
        .add_message<PointerEvent>();
    app.init_resource<KeyboardInput>();
    app.init_resource<PointerState>();
    app.init_resource<ControllerDeviceQueue>();
    // Kept to the main thread, where SDL's window and event calls belong.
    app.insert_main_thread_resource(SdlFrameEvents{});
    app.insert_main_thread_resource(NativeWindow(std::move(backend)));
    app.insert_resource(PumpSettings{exit_on_close});
    app.add_systems(First, system<pump_window_events>());
    return {};
}

// Cannot return an error, so on failure it registers a system that asks the app to exit once it
// runs. Callers that want to handle the error themselves use try_build.
void WindowPlugin::build(App& app) const {
    auto built = try_build(app);
    if (built) return;
    log::error(kTarget, "{}", built.error().message);
    app.add_systems(First, system([](MessageWriter<AppExit> exit) { exit.write(AppExit{}); }));
}

}  // namespace engine

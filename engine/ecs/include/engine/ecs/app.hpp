// The application: a world plus the frame loop. Plugins register systems into schedules; update() runs one
// frame: Startup and the initial OnEnter (first frame only), then First (message buffers turn over at its
// start), PreUpdate, StateTransition, the fixed main loop (FixedPreUpdate, FixedUpdate, FixedPostUpdate once
// per elapsed fixed step), Update, PostUpdate, Last, then Render (drawing).
#pragma once

#include "engine/core/result.hpp"
#include "engine/ecs/component_fns.hpp"
#include "engine/ecs/schedule.hpp"
#include "engine/ecs/state.hpp"
#include "engine/ecs/time.hpp"
#include "engine/ecs/world.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class App;

// A unit of registration. Plugin settings are the plugin's own members.
class Plugin {
  public:
    virtual ~Plugin() = default;
    virtual void build(App& app) const = 0;
};

// Set while the networking layer replays fixed ticks; systems that must not act twice read it.
struct Rollback {
    bool active = false;
};

// Written by any system to end App::run after the current frame.
struct AppExit {};

// Runs FixedPreUpdate, FixedUpdate and FixedPostUpdate once, with Time showing the fixed clock, without
// touching the fixed clock itself (a rollback replay decides which tick it is replaying).
void run_fixed_main(World& world);

class App {
  public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    World& world() { return world_; }

    // Builds each plugin in turn (anything with a build(App&) member).
    template <class... P>
    App& add_plugins(const P&... plugins) {
        (plugins.build(*this), ...);
        return *this;
    }
    template <class C>
    App& add_systems(ScheduleLabel label, C&& configs) {
        world_.schedule(label).add_systems(detail::to_config(std::forward<C>(configs)));
        return *this;
    }
    template <class C>
    App& configure_sets(ScheduleLabel label, C&& configs) {
        world_.schedule(label).configure_sets(detail::to_config(std::forward<C>(configs)));
        return *this;
    }
    // Idempotent.
    template <class M>
    App& add_message() {
        world_.add_message<M>();
        return *this;
    }
    template <class T>
    App& insert_resource(T value) {
        world_.insert_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& init_resource() {
        world_.init_resource<T>();
        return *this;
    }
    template <class T>
    App& insert_main_thread_resource(T value) {
        world_.insert_main_thread_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& init_main_thread_resource() {
        world_.init_main_thread_resource<T>();
        return *this;
    }
    // Adds state S starting at S{} (init_state) or at value (insert_state), with NextState<S> and its
    // transition in StateTransition. Adding the same state again keeps the first one.
    template <StateValue S>
    App& init_state() {
        return insert_state(S{});
    }
    template <StateValue S>
    App& insert_state(S value) {
        if (world_.has_resource<State<S>>()) return *this;
        world_.insert_resource(State<S>(value));
        world_.insert_resource(NextState<S>());
        add_systems(StateTransition,
                    system([](World& w) {
                        apply_state_transition<S>(w);
                    }).named(fmt::format("apply_state_transition<{}>", detail::type_name<S>())));
        return *this;
    }
    template <class F>
    App& add_observer(F&& observer) {
        world_.add_observer(std::forward<F>(observer));
        return *this;
    }
    template <class T>
    ComponentFns& register_component() {
        return world_.register_component<T>();
    }
    template <class A, class B>
    App& require_components() {
        world_.require_component<A, B>();
        return *this;
    }

    // One frame with the real delta measured on the steady clock (the first frame's delta is 0).
    void update();
    // One frame with exactly this real delta (tests, replays, a host that keeps its own time).
    void update_by(Duration real_delta);
    // Frames until a frame writes AppExit.
    void run();

    bool run_schedule(ScheduleLabel label) { return world_.run_schedule(label); }
    // The final system order of a schedule by name, or the ordering error.
    Result<std::vector<std::string>, std::string> system_order(ScheduleLabel label);

  private:
    void frame(Duration real_delta);

    World world_;
    bool started_ = false;
    std::optional<std::chrono::steady_clock::time_point> last_instant_;
};

}  // namespace engine

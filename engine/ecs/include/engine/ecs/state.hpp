// Application states: State<S> holds the current value, NextState<S> a requested one. In StateTransition,
// at most one transition per frame: OnExit(old) runs while State still holds old, then the value changes,
// then OnEnter(new). The initial value's OnEnter runs once at start-up, after Startup.
#pragma once

#include "engine/ecs/access.hpp"
#include "engine/ecs/label.hpp"
#include "engine/ecs/world.hpp"

#include <optional>

namespace engine {

template <StateValue S>
class State {
  public:
    explicit State(S value) : value_(value) {}
    const S& get() const { return value_; }
    friend bool operator==(const State& a, S b) { return a.value_ == b; }

  private:
    template <StateValue T>
    friend void apply_state_transition(World& world);
    S value_;
    bool entered_ = false;
};

template <StateValue S>
class NextState {
  public:
    // Requests a change; the last request before StateTransition wins. Requesting the current value is
    // no change and runs no schedules.
    void set(S value) { pending_ = value; }
    void reset() { pending_.reset(); }
    const std::optional<S>& pending() const { return pending_; }
    std::optional<S> take() {
        std::optional<S> v = pending_;
        pending_.reset();
        return v;
    }

  private:
    std::optional<S> pending_;
};

// The run condition "the state S currently has this value" (false while S does not exist).
template <StateValue S>
auto in_state(S value) {
    return [value](OptionRes<State<S>> state) { return state && state->get() == value; };
}

// One frame's transition of S (the app runs this in StateTransition; exposed for hand-driven worlds).
template <StateValue S>
void apply_state_transition(World& world) {
    State<S>* state = world.resource<State<S>>();
    if (state == nullptr) return;
    if (!state->entered_) {
        state->entered_ = true;
        world.run_schedule(OnEnter(state->value_));
        return;
    }
    NextState<S>* next = world.resource<NextState<S>>();
    if (next == nullptr || !next->pending()) return;
    const S target = *next->take();
    const S old = state->value_;
    if (target == old) return;
    world.run_schedule(OnExit(old));
    if (Mut<State<S>> current = world.resource_mut<State<S>>()) current->value_ = target;
    world.run_schedule(OnEnter(target));
}

}  // namespace engine

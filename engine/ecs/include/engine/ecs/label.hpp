// Schedule labels (the frame's phases, OnEnter/OnExit of a state value) and system-set ids.
#pragma once

#include "engine/ecs/entity.hpp"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

// Names one schedule. Labels compare by kind and value; the name is for logs and diagnostics.
struct ScheduleLabel {
    std::size_t kind = 0;
    std::int64_t value = 0;
    std::string_view name;
    friend bool operator==(const ScheduleLabel& a, const ScheduleLabel& b) {
        return a.kind == b.kind && a.value == b.value;
    }
};

namespace detail {
constexpr std::size_t builtin_schedule(std::size_t n) { return ~std::size_t{0} - n; }
// Keeps a name alive for the program's lifetime, so labels can carry a string_view.
std::string_view intern(std::string name);
template <class S>
struct EnterTag {};
template <class S>
struct ExitTag {};
}  // namespace detail

// Runs once, before the first frame.
inline constexpr ScheduleLabel Startup{detail::builtin_schedule(1), 0, "Startup"};
// Per frame, in this order (the three fixed schedules once per elapsed fixed step).
inline constexpr ScheduleLabel First{detail::builtin_schedule(2), 0, "First"};
inline constexpr ScheduleLabel PreUpdate{detail::builtin_schedule(3), 0, "PreUpdate"};
inline constexpr ScheduleLabel StateTransition{detail::builtin_schedule(4), 0, "StateTransition"};
inline constexpr ScheduleLabel FixedPreUpdate{detail::builtin_schedule(5), 0, "FixedPreUpdate"};
inline constexpr ScheduleLabel FixedUpdate{detail::builtin_schedule(6), 0, "FixedUpdate"};
inline constexpr ScheduleLabel FixedPostUpdate{detail::builtin_schedule(7), 0, "FixedPostUpdate"};
inline constexpr ScheduleLabel Update{detail::builtin_schedule(8), 0, "Update"};
inline constexpr ScheduleLabel PostUpdate{detail::builtin_schedule(9), 0, "PostUpdate"};
inline constexpr ScheduleLabel Last{detail::builtin_schedule(10), 0, "Last"};
// After Last: the renderer draws the finished frame here, so nothing of the frame's logic runs after it.
inline constexpr ScheduleLabel Render{detail::builtin_schedule(11), 0, "Render"};

template <class S>
concept StateValue = std::is_enum_v<S>;

// The schedules run when a state takes the value (OnEnter) or leaves it (OnExit).
template <StateValue S>
ScheduleLabel OnEnter(S value) {
    const auto v = static_cast<std::int64_t>(value);
    return {detail::type_id<detail::EnterTag<S>>(), v,
            detail::intern(fmt::format("OnEnter({}::{})", detail::type_name<S>(), v))};
}
template <StateValue S>
ScheduleLabel OnExit(S value) {
    const auto v = static_cast<std::int64_t>(value);
    return {detail::type_id<detail::ExitTag<S>>(), v,
            detail::intern(fmt::format("OnExit({}::{})", detail::type_name<S>(), v))};
}

// A system set: any value of an enum type is one (SimulationSet::GameplayStep). Kind 0 is reserved for the
// anonymous sets the framework makes for groups and chains.
struct SetId {
    std::size_t kind = 0;
    std::int64_t value = 0;
    friend bool operator==(const SetId&, const SetId&) = default;
};

template <class S>
concept SetLabel = std::is_enum_v<S>;

template <SetLabel S>
SetId set_id(S value) {
    return {detail::type_id<S>(), static_cast<std::int64_t>(value)};
}

}  // namespace engine

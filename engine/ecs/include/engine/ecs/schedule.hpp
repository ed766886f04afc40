// Schedules and their configuration: which systems run, in which sets, in which order, under which run
// conditions. A schedule runs its systems one after another on the calling thread, in an order fixed by the
// ordering edges with ties broken by registration order; commands apply after every system.
#pragma once

#include "engine/core/result.hpp"
#include "engine/ecs/label.hpp"
#include "engine/ecs/system.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// Something a system or set is ordered against: a system (by function), a set, or one registration.
struct OrderTarget {
    enum class Kind { System, Set, Registration } kind = Kind::System;
    SystemKey system;
    SetId set;
    std::string name;
    std::size_t registration = 0;
};

class Config;

namespace detail {
template <class T>
Config to_config(T&& x);
template <class T>
OrderTarget to_target(const T& x);
template <class C>
std::unique_ptr<SystemBase> make_condition(C&& condition);
}  // namespace detail

// A system, a set, or a group of them, with membership, ordering and run conditions. A group made by
// chain() runs its members one after another; one made by group() leaves them unordered. A run condition
// on a group is evaluated once per schedule run for the whole group (the group is an anonymous set).
class Config {
  public:
    enum class Kind { System, Set, Group };

    static Config of_system(std::unique_ptr<SystemBase> system) {
        Config c(Kind::System);
        c.system_ = std::move(system);
        return c;
    }
    static Config of_set(SetId id, std::string name) {
        Config c(Kind::Set);
        c.set_ = id;
        c.set_name_ = std::move(name);
        return c;
    }
    static Config of_group(std::vector<Config> members, bool chained) {
        Config c(Kind::Group);
        c.members_ = std::move(members);
        c.chained_ = chained;
        return c;
    }

    template <SetLabel S>
    Config in_set(S set) && {
        in_sets_.push_back({set_id(set), set_label_name(set)});
        return std::move(*this);
    }
    template <class T>
    Config before(const T& target) && {
        before_.push_back(detail::to_target(target));
        return std::move(*this);
    }
    template <class T>
    Config after(const T& target) && {
        after_.push_back(detail::to_target(target));
        return std::move(*this);
    }
    // Several run_if calls must all hold.
    template <class C>
    Config run_if(C&& condition) && {
        conditions_.push_back(detail::make_condition(std::forward<C>(condition)));
        return std::move(*this);
    }
    // The name listed by App::system_order and used in logs (systems only).
    Config named(std::string name) && {
        if (system_) system_->set_name(std::move(name));
        return std::move(*this);
    }

    template <SetLabel S>
    static std::string set_label_name(S set) {
        return fmt::format("{}::{}", detail::type_name<S>(), static_cast<std::int64_t>(set));
    }

  private:
    friend class Schedule;
    explicit Config(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::unique_ptr<SystemBase> system_;
    SetId set_;
    std::string set_name_;
    std::vector<Config> members_;
    bool chained_ = false;
    std::vector<std::pair<SetId, std::string>> in_sets_;
    std::vector<OrderTarget> before_;
    std::vector<OrderTarget> after_;
    std::vector<std::unique_ptr<SystemBase>> conditions_;
};

// A system registration named after its function ("update_exertion"): engine::system<update_exertion>().
// Plain function pointers carry no name of their own; use this or .named(...) where the order is listed.
template <auto F>
Config system() {
    return Config::of_system(detail::make_system(F, std::string(detail::function_name<F>())));
}
template <class F>
Config system(F&& f) {
    return Config::of_system(detail::make_system(std::forward<F>(f)));
}
template <SetLabel S>
Config set(S s) {
    return Config::of_set(set_id(s), Config::set_label_name(s));
}
template <class... Xs>
Config chain(Xs&&... xs) {
    std::vector<Config> members;
    (members.push_back(detail::to_config(std::forward<Xs>(xs))), ...);
    return Config::of_group(std::move(members), true);
}
template <class... Xs>
Config group(Xs&&... xs) {
    std::vector<Config> members;
    (members.push_back(detail::to_config(std::forward<Xs>(xs))), ...);
    return Config::of_group(std::move(members), false);
}

namespace detail {

template <class T>
Config to_config(T&& x) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, Config>) {
        return std::forward<T>(x);
    } else if constexpr (std::is_enum_v<D>) {
        return set(x);
    } else {
        return system(std::forward<T>(x));
    }
}

template <class T>
OrderTarget to_target(const T& x) {
    OrderTarget t;
    if constexpr (std::is_enum_v<T>) {
        t.kind = OrderTarget::Kind::Set;
        t.set = set_id(x);
        t.name = Config::set_label_name(x);
    } else if constexpr (std::is_function_v<T>) {
        t.system = key_of(&x);
    } else {
        t.system = key_of(x);
    }
    return t;
}

template <class C>
std::unique_ptr<SystemBase> make_condition(C&& condition) {
    using Fn = std::decay_t<C>;
    using Sys = system_type_t<Fn>;
    static_assert(std::is_same_v<typename FnTraits<Fn>::Return, bool>, "a run condition returns bool");
    static_assert(Sys::read_only, "a run condition only reads (no ResMut, Commands, writers or Mut queries)");
    return make_system(std::forward<C>(condition), "run condition");
}

}  // namespace detail

// Built-in run conditions.
template <class T>
auto resource_exists() {
    return [](OptionRes<T> r) { return static_cast<bool>(r); };
}
// True when the resource was added or changed since this condition's last evaluation.
template <class T>
auto resource_changed() {
    return [](OptionRes<T> r) { return r && r.is_changed(); };
}

class Schedule {
  public:
    explicit Schedule(ScheduleLabel label);
    ~Schedule();
    Schedule(const Schedule&) = delete;
    Schedule& operator=(const Schedule&) = delete;

    void add_systems(Config config);
    void configure_sets(Config config);

    // System names in run order, or the error that names an ordering cycle.
    Result<std::vector<std::string>, std::string> order();
    // Runs every system once in order; false (logged) on an ordering error or when already running.
    bool run(World& world);

    ScheduleLabel label() const;
    std::size_t system_count() const;
    // The tick each registration last ran at (systems and run conditions), in a fixed order, so that a
    // rollback can put the change memory back together with the component values.
    std::vector<Tick> last_run_ticks() const;
    void set_last_run_ticks(const std::vector<Tick>& ticks);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine

// Systems: plain functions (or lambdas) whose parameters are injected by type. Each registration keeps its
// own state (Local values, message cursors, the tick of its last run for Added/Changed). A system returning
// engine::Result<void, E> that fails is logged under the target "ecs" and the frame goes on.
//
// Parameters: Query<...>, Res<T>, ResMut<T>, OptionRes<T>, OptionResMut<T>, MainThreadRes<T>,
// MainThreadResMut<T>, Commands, MessageReader<M>, MessageWriter<M>, Local<T>, World& (an exclusive system:
// may run schedules by hand) and, for observers only, Observed<E> as the first parameter.
#pragma once

#include "engine/core/result.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/world.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace engine {

// Identifies the function behind a registration, so that before/after can name it: a function pointer
// names every registration of that function, a lambda every registration of its closure type.
struct SystemKey {
    // Function pointers and type ids are different number spaces, so the kind is part of the key:
    // an address that happens to equal a type id still does not match. Kind none is what an
    // OrderTarget for a set leaves here.
    enum class Kind : std::uint8_t { none, function_pointer, closure_type };
    Kind kind = Kind::none;
    std::uintptr_t value = 0;
    // Compares kind and value, so two default keys are equal; check for Kind::none before taking
    // equality as a match.
    friend bool operator==(const SystemKey&, const SystemKey&) = default;
};

// The two ticks a run hands to its parameters. Read handles get only last_run, to judge what is
// new since then; Mut handles and queries also get this_run.
struct RunContext {
    Tick last_run;
    Tick this_run;
};

class SystemBase {
  public:
    SystemBase(std::string name, SystemKey key) : name_(std::move(name)), key_(key) {}
    virtual ~SystemBase() = default;
    SystemBase(const SystemBase&) = delete;
    SystemBase& operator=(const SystemBase&) = delete;

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    SystemKey key() const { return key_; }
    Tick last_run() const { return last_run_; }
    void set_last_run(Tick tick) { last_run_ = tick; }

    // Runs once and applies its commands. Returns the condition's answer for run conditions, true for a
    // system that ran, false when it was skipped because a required parameter is missing (logged once).
    bool run(World& world);

  protected:
    // Returns an empty view when every parameter can be fetched, otherwise the name of the first
    // one that cannot.
    virtual std::string_view missing(World& world) = 0;
    // Call only after missing() has returned an empty view in the same run: the fetch functions
    // behind it dereference resources and the trigger without checking again.
    virtual bool invoke(World& world, const RunContext& context) = 0;

  private:
    std::string name_;
    SystemKey key_;
    Tick last_run_ = 0;
    bool reported_missing_ = false;
};

void log_system_error(std::string_view system, std::string_view error);

// The event an observer is running for, and its target (null for a global trigger).
template <class E>
class Observed {
  public:
    // Keeps the address of the event, not a copy, so an Observed must not outlive the trigger that
    // made it. Copy out what a deferred command needs.
    Observed(const E& event, Entity target) : event_(&event), target_(target) {}
    const E& event() const { return *event_; }
    const E* operator->() const { return event_; }
    Entity target() const { return target_; }

  private:
    const E* event_;
    Entity target_;
};

namespace detail {

// Each supported parameter type specializes this with a State kept per registration, a read_only
// flag, missing() as the check before a run, and fetch() to build the argument. A new parameter
// type needs all four.
template <class P>
struct SystemParam {
    // The condition depends on P so that it fails only when an unsupported type is really used,
    // not when the template is parsed.
    static_assert(sizeof(P) == 0, "unsupported system parameter type");
};

struct NoState {};

template <class T, class Handle, bool MainThread>
struct ResourceParam {
    using State = NoState;
    static std::string_view missing(State&, World& w) {
        // The main-thread flag must match exactly. Res<T> on a main-thread resource is reported as
        // missing just like an absent one, and so is MainThreadRes<T> on an ordinary resource, so
        // the system is skipped in both cases.
        const ResourceBox* box = w.resource_box(type_id<T>());
        return box != nullptr && box->main_thread == MainThread ? std::string_view{} : type_name<T>();
    }
};

template <class T>
struct SystemParam<Res<T>> : ResourceParam<T, Res<T>, false> {
    static constexpr bool read_only = true;
    static Res<T> fetch(NoState&, World& w, const RunContext& c) {
        ResourceBox* box = w.resource_box(type_id<T>());
        // The downcast is unchecked. It holds because the box was looked up by type_id<T>, and the
        // null check was already made by missing().
        return Ref<T>(&static_cast<TypedResource<T>*>(box)->value, box->added, box->changed, c.last_run);
    }
};
template <class T>
struct SystemParam<MainThreadRes<T>> : ResourceParam<T, MainThreadRes<T>, true> {
    static constexpr bool read_only = true;
    static MainThreadRes<T> fetch(NoState&, World& w, const RunContext& c) {
        ResourceBox* box = w.resource_box(type_id<T>());
        return Ref<T>(&static_cast<TypedResource<T>*>(box)->value, box->added, box->changed, c.last_run);
    }
};
template <class T>
Mut<T> resource_handle(ResourceBox* box, const RunContext& c) {
    // Passes the addresses of the ticks rather than their values, so that a write through the
    // handle can stamp the resource. The order here is changed, then added, the reverse of the Ref
    // constructor.
    return Mut<T>(&static_cast<TypedResource<T>*>(box)->value, &box->changed, &box->added, c.last_run,
                  c.this_run);
}
template <class T>
struct SystemParam<ResMut<T>> : ResourceParam<T, ResMut<T>, false> {
    static constexpr bool read_only = false;
    static ResMut<T> fetch(NoState&, World& w, const RunContext& c) {
        return resource_handle<T>(w.resource_box(type_id<T>()), c);
    }
};
template <class T>
struct SystemParam<MainThreadResMut<T>> : ResourceParam<T, MainThreadResMut<T>, true> {
    static constexpr bool read_only = false;
    static MainThreadResMut<T> fetch(NoState&, World& w, const RunContext& c) {
        return resource_handle<T>(w.resource_box(type_id<T>()), c);
    }
};
template <class T>
struct SystemParam<OptionRes<T>> {
    using State = NoState;
    static constexpr bool read_only = true;
    // Never missing, so the system runs either way and has to test the handle before using it.
    static std::string_view missing(State&, World&) { return {}; }
    static OptionRes<T> fetch(NoState&, World& w, const RunContext& c) {
        ResourceBox* box = w.resource_box(type_id<T>());
        // A main-thread resource looks the same as an absent one here: the handle comes back empty
        // instead of the system being skipped.
        if (box == nullptr || box->main_thread) return {};
        return Ref<T>(&static_cast<TypedResource<T>*>(box)->value, box->added, box->changed, c.last_run);
    }
};
template <class T>
struct SystemParam<OptionResMut<T>> {
    using State = NoState;
    static constexpr bool read_only = false;
    static std::string_view missing(State&, World&) { return {}; }
    static OptionResMut<T> fetch(NoState&, World& w, const RunContext& c) {
        ResourceBox* box = w.resource_box(type_id<T>());
        if (box == nullptr || box->main_thread) return {};
        return resource_handle<T>(box, c);
    }
};

template <class... Terms>
struct SystemParam<Query<Terms...>> {
    using State = NoState;
    static constexpr bool read_only = Query<Terms...>::read_only;
    static std::string_view missing(State&, World&) { return {}; }
    static Query<Terms...> fetch(NoState&, World& w, const RunContext& c) {
        return Query<Terms...>(w, c.last_run, c.this_run);
    }
};

template <>
struct SystemParam<Commands> {
    using State = NoState;
    static constexpr bool read_only = false;
    static std::string_view missing(State&, World&) { return {}; }
    static Commands fetch(NoState&, World& w, const RunContext&) { return Commands(&w); }
};

template <>
struct SystemParam<World&> {
    using State = NoState;
    // Hands out the whole world, so a system taking World& can never serve as a run condition.
    static constexpr bool read_only = false;
    static std::string_view missing(State&, World&) { return {}; }
    static World& fetch(NoState&, World& w, const RunContext&) { return w; }
};

template <class T>
struct SystemParam<Local<T>> {
    using State = T;
    static constexpr bool read_only = true;  // private to the registration
    static std::string_view missing(State&, World&) { return {}; }
    static Local<T> fetch(State& s, World&, const RunContext&) { return Local<T>(&s); }
};

template <class M>
struct SystemParam<MessageReader<M>> {
    using State = std::uint64_t;  // id of the next unread message
    // Counts as reading because the cursor belongs to this registration alone; a run condition may
    // therefore read messages without taking them from another reader.
    static constexpr bool read_only = true;
    static std::string_view missing(State&, World& w) {
        return w.messages<M>() != nullptr ? std::string_view{} : type_name<M>();
    }
    // The reader gets the address of the stored cursor, so its progress carries over to the next
    // run. Two registrations of one function have separate cursors.
    static MessageReader<M> fetch(State& cursor, World& w, const RunContext&) {
        return MessageReader<M>(w.messages<M>(), &cursor);
    }
};

template <class M>
struct SystemParam<MessageWriter<M>> {
    using State = NoState;
    static constexpr bool read_only = false;
    static std::string_view missing(State&, World& w) {
        return w.messages<M>() != nullptr ? std::string_view{} : type_name<M>();
    }
    static MessageWriter<M> fetch(NoState&, World& w, const RunContext&) {
        return MessageWriter<M>(w.messages<M>());
    }
};

template <class E>
struct SystemParam<Observed<E>> {
    using State = NoState;
    static constexpr bool read_only = true;
    static std::string_view missing(State&, World& w) {
        const TriggerContext* t = w.current_trigger();
        // Outside a trigger, or during a trigger of another event type, the parameter is missing
        // and the system is skipped. This comparison is also what makes the cast of the untyped
        // payload in fetch() valid.
        return t != nullptr && t->event == type_id<E>() ? std::string_view{} : "the triggering event";
    }
    static Observed<E> fetch(NoState&, World& w, const RunContext&) {
        const TriggerContext* t = w.current_trigger();
        return Observed<E>(*static_cast<const E*>(t->payload), t->target);
    }
};

// Strips const and references so that const Query<...>& finds the Query specialization. World& is
// kept whole, since it is specialized as a reference; const World& becomes plain World and is
// rejected as unsupported.
template <class P>
using param_key_t = std::conditional_t<std::is_same_v<P, World&>, World&, std::remove_cvref_t<P>>;

template <class... A>
struct TypeList {};

// Lambdas and function objects go through their call operator. It must be a single non-template
// function: with auto parameters or overloads its address is ambiguous and this does not compile.
template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Return = R;
    using Args = TypeList<A...>;
};
// noexcept is part of a function's type, so each form needs its own specialization; all of them
// reduce to the plain pointer form.
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <class T>
struct IsResult : std::false_type {};
template <class E>
struct IsResult<Result<void, E>> : std::true_type {};

template <class E>
std::string describe_error(const E& error) {
    if constexpr (fmt::is_formattable<E>::value) {
        return fmt::format("{}", error);
    } else {
        return to_string(error);  // found by argument-dependent lookup
    }
}

template <class F, class R, class... Ps>
class FunctionSystem final : public SystemBase {
  public:
    FunctionSystem(F f, std::string name, SystemKey key)
        : SystemBase(std::move(name), key), f_(std::move(f)) {}

    // True only if every parameter just reads, and true for a system without parameters.
    // make_condition in schedule.hpp relies on it to reject run conditions that could write.
    static constexpr bool read_only = (SystemParam<param_key_t<Ps>>::read_only && ...);

  protected:
    std::string_view missing(World& w) override { return missing_at(w, std::index_sequence_for<Ps...>{}); }
    bool invoke(World& w, const RunContext& c) override {
        return call(w, c, std::index_sequence_for<Ps...>{});
    }

  private:
    template <std::size_t... I>
    std::string_view missing_at(World& w, std::index_sequence<I...>) {
        std::string_view m;
        ((m.empty() ? (void)(m = SystemParam<param_key_t<Ps>>::missing(std::get<I>(states_), w)) : (void)0),
         ...);
        return m;
    }
    template <std::size_t... I>
    bool call(World& w, const RunContext& c, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            // The order in which arguments are fetched is unspecified, so no fetch may depend on
            // another. Apart from World&, they are temporaries that last for the call: a parameter
            // may be taken by value or const reference, but ResMut<T>& does not bind.
            f_(SystemParam<param_key_t<Ps>>::fetch(std::get<I>(states_), w, c)...);
            return true;
        } else if constexpr (std::is_same_v<R, bool>) {
            // This branch carries the answer of a run condition; an ordinary system returning bool
            // passes its value on in the same way.
            return f_(SystemParam<param_key_t<Ps>>::fetch(std::get<I>(states_), w, c)...);
        } else {
            static_assert(IsResult<R>::value, "a system returns void or engine::Result<void, E>");
            R result = f_(SystemParam<param_key_t<Ps>>::fetch(std::get<I>(states_), w, c)...);
            if (!result) log_system_error(name(), describe_error(result.error()));
            // A failed result is logged but still counts as having run, so callers cannot tell it
            // from success by the return value.
            return true;
        }
    }

    // Stored by value and called as non-const, so a mutable lambda keeps its changed captures from
    // run to run.
    F f_;
    std::tuple<typename SystemParam<param_key_t<Ps>>::State...> states_;
};

template <class F, class R, class Args>
struct SystemFor;
template <class F, class R, class... A>
struct SystemFor<F, R, TypeList<A...>> {
    using type = FunctionSystem<F, R, A...>;
};
template <class F>
using system_type_t = typename SystemFor<F, typename FnTraits<F>::Return, typename FnTraits<F>::Args>::type;

template <class F>
SystemKey key_of(const F& f) {
    if constexpr (std::is_pointer_v<F>) {
        return {SystemKey::Kind::function_pointer, reinterpret_cast<std::uintptr_t>(f)};
    } else {
        // Only the type counts, not the captures: two objects of one closure or functor type share
        // a key, and before/after then names both.
        return {SystemKey::Kind::closure_type, type_id<F>()};
    }
}

template <class F>
std::string default_name() {
    if constexpr (std::is_pointer_v<F>) {
        return "(unnamed function)";
    } else {
        return std::string(type_name<F>());
    }
}

template <class F>
std::unique_ptr<SystemBase> make_system(F&& f, std::string name = {}) {
    using Fn = std::decay_t<F>;
    // Decay turns a function into a pointer, giving the same key that to_target computes from the
    // function's address.
    Fn fn(std::forward<F>(f));
    const SystemKey key = key_of(fn);
    if (name.empty()) name = default_name<Fn>();
    return std::make_unique<system_type_t<Fn>>(std::move(fn), std::move(name), key);
}

// Left undefined for an empty list, so an observer without parameters fails to compile.
template <class Args>
struct FirstArg;
template <class A0, class... A>
struct FirstArg<TypeList<A0, A...>> {
    using type = std::remove_cvref_t<A0>;
};
template <class T>
struct ObservedEvent {
    static_assert(sizeof(T) == 0, "an observer's first parameter is engine::Observed<E>");
};
template <class E>
struct ObservedEvent<Observed<E>> {
    using type = E;
};

// For a lambda taking (const Observed<Hit>&, Commands), FnTraits lists both parameters, FirstArg
// picks the first and strips it to Observed<Hit>, and ObservedEvent yields Hit.
template <class F>
using observed_event_t =
    typename ObservedEvent<typename FirstArg<typename FnTraits<std::decay_t<F>>::Args>::type>::type;

}  // namespace detail

// Defined here and not with World because it needs make_system; code that adds observers has to
// include this header.
template <class F>
void World::add_observer(F&& observer) {
    using E = detail::observed_event_t<F>;
    add_observer_system(detail::type_id<E>(), detail::make_system(std::forward<F>(observer)), Entity::null());
}

template <class F>
void World::observe(Entity target, F&& observer) {
    using E = detail::observed_event_t<F>;
    // An entity that is already gone gets a warning and nothing is registered.
    if (!alive(target)) {
        warn_gone("observe", detail::type_name<E>(), target);
        return;
    }
    add_observer_system(detail::type_id<E>(), detail::make_system(std::forward<F>(observer)), target);
}

}  // namespace engine

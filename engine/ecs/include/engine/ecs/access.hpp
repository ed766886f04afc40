// Handles through which systems read and write components and resources. Writing through a mutable handle
// marks the value changed at the writing system's tick; set_if_different writes (and marks) only on a
// difference.
#pragma once

#include "engine/ecs/entity.hpp"

#include <cassert>
#include <utility>

namespace engine {

// Mutable access to one component value (a query row's Mut<T>) or one resource (ResMut<T>).
// A default-made handle is empty: Option<Mut<T>> query terms yield that for a missing component.
template <class T>
class Mut {
  public:
    Mut() = default;
    Mut(T* value, Tick* changed, const Tick* added, Tick last_run, Tick this_run)
        : value_(value), changed_(changed), added_(added), last_run_(last_run), this_run_(this_run) {}

    explicit operator bool() const { return value_ != nullptr; }

    // Access for writing: marks the value changed.
    T* operator->() const {
        set_changed();
        return value_;
    }
    T& operator*() const {
        set_changed();
        return *value_;
    }
    // Access for reading: leaves no mark.
    const T& get() const { return *value_; }

    // Writes only when the new value differs, so that readers of Changed see real changes only.
    template <class U>
    bool set_if_different(U&& value) const {
        if (*value_ == value) return false;
        *value_ = std::forward<U>(value);
        set_changed();
        return true;
    }
    // Writes without a mark (bookkeeping that readers must not react to).
    T& unmarked() const { return *value_; }
    void set_changed() const { *changed_ = this_run_; }

    bool is_added() const { return *added_ > last_run_; }
    bool is_changed() const { return *changed_ > last_run_; }
    Tick last_changed() const { return *changed_; }

  private:
    T* value_ = nullptr;
    Tick* changed_ = nullptr;
    const Tick* added_ = nullptr;
    Tick last_run_ = 0;
    Tick this_run_ = 0;
};

// Read access to a resource with its change state relative to the reading system's last run.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(const T* value, Tick added, Tick changed, Tick last_run)
        : value_(value), added_(added), changed_(changed), last_run_(last_run) {}

    explicit operator bool() const { return value_ != nullptr; }
    const T* operator->() const { return value_; }
    const T& operator*() const { return *value_; }
    const T& get() const { return *value_; }
    bool is_added() const { return added_ > last_run_; }
    bool is_changed() const { return changed_ > last_run_; }

  private:
    const T* value_ = nullptr;
    Tick added_ = 0;
    Tick changed_ = 0;
    Tick last_run_ = 0;
};

// System parameters for resources. Res/ResMut require the resource: a system whose required resource is
// missing is skipped (and logged once). OptionRes/OptionResMut may be empty. The MainThread kinds reach
// resources inserted with insert_main_thread_resource (bound to the main thread, such as a gamepad context).
template <class T>
class Res : public Ref<T> {
  public:
    using Ref<T>::Ref;
    Res(Ref<T> r) : Ref<T>(r) {}
};
template <class T>
class OptionRes : public Ref<T> {
  public:
    using Ref<T>::Ref;
    OptionRes(Ref<T> r) : Ref<T>(r) {}
};
template <class T>
class ResMut : public Mut<T> {
  public:
    using Mut<T>::Mut;
    ResMut(Mut<T> m) : Mut<T>(m) {}
};
template <class T>
class OptionResMut : public Mut<T> {
  public:
    using Mut<T>::Mut;
    OptionResMut(Mut<T> m) : Mut<T>(m) {}
};
template <class T>
class MainThreadRes : public Ref<T> {
  public:
    using Ref<T>::Ref;
    MainThreadRes(Ref<T> r) : Ref<T>(r) {}
};
template <class T>
class MainThreadResMut : public Mut<T> {
  public:
    using Mut<T>::Mut;
    MainThreadResMut(Mut<T> m) : Mut<T>(m) {}
};

// State kept by one system registration between its runs (default-constructed before the first run).
template <class T>
class Local {
  public:
    explicit Local(T* value) : value_(value) {}
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }

  private:
    T* value_;
};

}  // namespace engine

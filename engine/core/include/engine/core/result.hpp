// Errors as values: Result<T, E> holds either the finished value or an error, shaped like std::expected.
// A failed Result is made from engine::Err(error); reading the wrong side is a programmer error and aborts.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/core/fatal.hpp"

namespace engine {

// A failure travels in two steps: Err wraps the error in an Unexpected, and the converting
// constructors of Result move or copy it into the error side, so a function can return a plain
// value or Err(...) from the same body. The accessors of Result test which side is held before
// they touch it and end in this function on a mismatch, which does not return. The void
// specialization keeps the same interface but stores only an optional error.
[[noreturn]] inline void result_misuse(const char* what) {
    fatal(std::string("engine::Result misuse: ") + what);
}

// The error side of a Result under construction, like std::unexpected.
template <class E>
class Unexpected {
  public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    E& error() & { return error_; }
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

  private:
    E error_;
};

// Decaying the type makes the wrapper own its error: an lvalue is copied, an rvalue moved, and a
// string literal is held as const char*, which a Result with std::string errors then converts.
template <class E>
Unexpected<std::decay_t<E>> Err(E&& error) {
    return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <class T, class E>
class [[nodiscard]] Result {
  public:
    using value_type = T;
    using error_type = E;

    // Succeeds with a value-initialized T, so a default Result<int, E> holds 0 rather than an
    // error.
    Result() requires std::is_default_constructible_v<T> : storage_(std::in_place_index<0>) {}
    Result(const T& value) : storage_(std::in_place_index<0>, value) {}
    Result(T&& value) : storage_(std::in_place_index<0>, std::move(value)) {}
    // The constraint keeps Result itself out, so the copy and move constructors stay in charge.
    template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
             !std::is_same_v<std::decay_t<U>, T>)
        Result(U&& value)  // NOLINT(bugprone-forwarding-reference-overload)
        : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
    // G may differ from E as long as E can be constructed from it.
    template <class G>
    Result(const Unexpected<G>& e) : storage_(std::in_place_index<1>, e.error()) {}
    template <class G>
    Result(Unexpected<G>&& e) : storage_(std::in_place_index<1>, std::move(e).error()) {}

    bool has_value() const { return storage_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // The comma operator runs the check first, so get_if is dereferenced only once index 0 is
    // known to be active.
    T& value() & { return check_value(), *std::get_if<0>(&storage_); }
    const T& value() const& { return check_value(), *std::get_if<0>(&storage_); }
    T&& value() && { return check_value(), std::move(*std::get_if<0>(&storage_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    // Inside the member *this is an lvalue, so the move is needed to select the && overload of
    // value().
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { return check_error(), *std::get_if<1>(&storage_); }
    const E& error() const& { return check_error(), *std::get_if<1>(&storage_); }
    E&& error() && { return check_error(), std::move(*std::get_if<1>(&storage_)); }

    // Copies the held value; the fallback argument is evaluated by the caller even on success.
    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    friend bool operator==(const Result& a, const Result& b) = default;

  private:
    void check_value() const {
        if (!has_value()) result_misuse("value() read from a failed Result");
    }
    void check_error() const {
        if (has_value()) result_misuse("error() read from a successful Result");
    }

    // Index 0 is the value and index 1 the error; access goes by index, not type, so T and E may
    // be the same type.
    std::variant<T, E> storage_;
};

// Result of an operation that yields nothing but may fail.
template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G>
    Result(const Unexpected<G>& e) : error_(e.error()) {}
    template <class G>
    Result(Unexpected<G>&& e) : error_(std::move(e).error()) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    void value() const {
        if (!has_value()) result_misuse("value() read from a failed Result");
    }
    E& error() & { return check_error(), *error_; }
    const E& error() const& { return check_error(), *error_; }
    E&& error() && { return check_error(), std::move(*error_); }

    friend bool operator==(const Result& a, const Result& b) = default;

  private:
    void check_error() const {
        if (has_value()) result_misuse("error() read from a successful Result");
    }
    // Empty means success, which is why the defaulted constructor yields a successful Result.
    std::optional<E> error_;
};

}  // namespace engine

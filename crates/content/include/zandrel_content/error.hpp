// The one-line error values of the content library. Each shows its text alone, and has a diagnostic
// form `TypeName("text")` that start-up prints after "Error: " when loading fails.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/debug_text.hpp"

namespace zandrel_content {

// Shared shape of the library's error types; Derived::kTypeName is the name the diagnostic form shows.
template <class Derived>
class OneLineError {
  public:
    OneLineError() = default;
    explicit OneLineError(std::string message) : message_(std::move(message)) {}

    // Display form: the message alone.
    const std::string& text() const { return message_; }
    // Diagnostic form: the type name with the quoted message in parentheses.
    std::string debug() const {
        return std::string(Derived::kTypeName) + "(" + engine::debug_quoted(message_) + ")";
    }

    friend bool operator==(const OneLineError&, const OneLineError&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Derived& error) { return out << error.text(); }

  private:
    std::string message_;
};

}  // namespace zandrel_content

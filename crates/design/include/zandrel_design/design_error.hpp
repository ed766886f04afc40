// The error of the design loaders: one line of English text (a reader's description after a fixed
// prefix may run over several lines). Its diagnostic form is DesignError("…") with the text escaped.
#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace zandrel_design {

class DesignError {
  public:
    DesignError() = default;
    explicit DesignError(std::string message) : message_(std::move(message)) {}

    // Display form: the message alone.
    const std::string& text() const { return message_; }
    // Diagnostic form: DesignError("…") with quotes, backslashes and control characters escaped.
    std::string debug() const;

    friend bool operator==(const DesignError&, const DesignError&) = default;
    friend std::ostream& operator<<(std::ostream& out, const DesignError& error) {
        return out << error.text();
    }

  private:
    std::string message_;
};

}  // namespace zandrel_design

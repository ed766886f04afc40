// Diagnostic form of DesignError.
#include "zandrel_design/design_error.hpp"

#include "engine/core/debug_text.hpp"

namespace zandrel_design {

std::string DesignError::debug() const { return "DesignError(" + engine::debug_quoted(message_) + ")"; }

}  // namespace zandrel_design

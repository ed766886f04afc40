// The one way the program stops on a broken invariant or on data built into it that does not hold up:
// the reason goes to stderr (and, with a target, to the log first), then the process aborts.
#pragma once

#include <string_view>

namespace engine {

// Prints the message and a newline to stderr, then aborts. Never for anything a player or a peer supplies.
[[noreturn]] void fatal(std::string_view message);

// Logs the message as an error of `target`, then stops as above: the log sink may be a capture or a
// console that is not set up yet, so the reason is still printed.
[[noreturn]] void fatal(std::string_view target, std::string_view message);

}  // namespace engine

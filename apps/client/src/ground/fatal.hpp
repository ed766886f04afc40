// Stopping the program over data built into it (a texture that does not decode, a design that does not
// parse): such a fault is in the build, never in anything a player supplies.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zandrel_client::ground {

[[noreturn]] inline void stop_program(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

}  // namespace zandrel_client::ground

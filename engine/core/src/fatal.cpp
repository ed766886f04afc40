// Printing the reason and aborting, shared by every stop of the program.
#include "engine/core/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "engine/core/log.hpp"

namespace engine {

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

void fatal(std::string_view target, std::string_view message) {
    log::error(target, "{}", message);
    fatal(message);
}

}  // namespace engine

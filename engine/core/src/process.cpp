// The process environment and id on POSIX systems.
#include "engine/core/process.hpp"

#include <unistd.h>

#include <cstdlib>

namespace engine {

std::optional<std::string> process_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace engine

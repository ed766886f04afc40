// The running process as the program sees it: its environment, read through an injectable lookup so
// that tests choose the values, and its id.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The raw bytes of an environment variable, none when unset; nothing is checked or trimmed.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

std::optional<std::string> process_env(std::string_view name);

std::uint32_t process_id();

}  // namespace engine

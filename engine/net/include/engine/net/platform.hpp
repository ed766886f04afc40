// The few operating-system services the networking layer's settings need, behind one small interface.
#pragma once

#include <filesystem>
#include <optional>

namespace engine::net {

// The directory that holds the running program, when the system can tell.
std::optional<std::filesystem::path> program_directory();

}  // namespace engine::net

// Linux implementation of the platform services.
#include "engine/net/platform.hpp"

#include <system_error>

namespace engine::net {

std::optional<std::filesystem::path> program_directory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return exe.parent_path();
}

}  // namespace engine::net

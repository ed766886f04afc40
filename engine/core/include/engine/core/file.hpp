// Whole files read with a bound: regular files only and up to a size limit, so that a path naming a
// device, a pipe or an endless file fails at once instead of blocking or filling memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>

#include "engine/core/result.hpp"

namespace engine {

// Refusals of our own, beside the operating system's error numbers.
enum class FileFault { not_regular_file = 1, too_large };

const std::error_category& file_fault_category();
std::error_code make_error_code(FileFault fault);

struct FileError {
    std::filesystem::path path;
    // The system's error number (generic category), a FileFault, or std::errc::illegal_byte_sequence
    // from readers that want UTF-8 text.
    std::error_code code;

    // What went wrong without the path, e.g. "No such file or directory (os error 2)".
    std::string reason() const;
    // The path and the reason: "data/rooms/r1.json: not a regular file".
    std::string to_string() const;
    friend bool operator==(const FileError&, const FileError&) = default;
};

// Far above any document the game reads (the largest are a few hundred kilobytes).
inline constexpr std::size_t kFileSizeLimit = std::size_t{64} << 20;

// The file's bytes, unchanged. The path is used as given; symbolic links are followed.
Result<std::string, FileError> read_file(const std::filesystem::path& path,
                                         std::size_t limit = kFileSizeLimit);

}  // namespace engine

template <>
struct std::is_error_code_enum<engine::FileFault> : std::true_type {};

// A file the program writes from its start, such as a log of its run: created or truncated when opened,
// never reached through a symbolic link, written through without buffering of its own.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/core/result.hpp"

namespace engine {

class OutputFile {
  public:
    // Opens `path` for writing, creating it (read and write for everyone the umask allows) or cutting an
    // existing file to zero length. A symbolic link in the last place is refused, so a link planted there
    // cannot make the truncation hit another file.
    static Result<OutputFile, std::error_code> create_truncated(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Hands every byte to the system; on failure the bytes written before it stay in the file.
    std::error_code write_all(std::string_view bytes);

  private:
    explicit OutputFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

}  // namespace engine

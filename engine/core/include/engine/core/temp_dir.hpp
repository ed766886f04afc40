// A fresh directory under the system's temporary directory, readable only by this user and removed with
// everything in it when its owner goes. Its name ends in a random part, so nobody can have planted it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/result.hpp"

namespace engine {

class TemporaryDirectory {
  public:
    // "<prefix>XXXXXX" under the system's temporary directory, the X's replaced by random characters.
    static Result<TemporaryDirectory, std::error_code> create(const std::string& prefix);
    // The directory of `create`, or none (an empty path) when it cannot be made.
    static TemporaryDirectory create_or_none(const std::string& prefix);

    // No directory: the path is empty.
    TemporaryDirectory() = default;

    TemporaryDirectory(TemporaryDirectory&& other) noexcept;
    TemporaryDirectory& operator=(TemporaryDirectory&& other) noexcept;
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    // Removes the directory and everything in it; a failure is ignored.
    ~TemporaryDirectory();

    const std::filesystem::path& path() const { return path_; }

  private:
    explicit TemporaryDirectory(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace engine

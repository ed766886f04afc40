// The temporary directory through mkdtemp, which creates it with mode 0700 under an unpredictable name.
#include "engine/core/temp_dir.hpp"

#include <cerrno>
#include <utility>

#if defined(_WIN32)
#error "the temporary directory needs a mkdtemp counterpart on this system"
#else
#include <cstdlib>
#endif

namespace engine {

Result<TemporaryDirectory, std::error_code> TemporaryDirectory::create(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    if (error) return Err(error);
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and afterwards pattern
    // holds the path of the created directory.
    if (::mkdtemp(pattern.data()) == nullptr) return Err(std::error_code(errno, std::generic_category()));
    return TemporaryDirectory(std::filesystem::path(pattern));
}

TemporaryDirectory TemporaryDirectory::create_or_none(const std::string& prefix) {
    auto made = create(prefix);
    // The error is dropped here. The fallback object has an empty path, for which the destructor
    // does nothing.
    return made ? std::move(*made) : TemporaryDirectory();
}

// The other path is emptied explicitly, because a moved-from path has no guaranteed value and a
// leftover one would make both objects remove the directory.
TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

TemporaryDirectory& TemporaryDirectory::operator=(TemporaryDirectory&& other) noexcept {
    if (this != &other) {
        // Takes over the current directory and removes it when this block ends, after the new path
        // has been stored.
        TemporaryDirectory old(std::move(*this));
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TemporaryDirectory::~TemporaryDirectory() {
    if (path_.empty()) return;
    std::error_code ignored;
    // The overload with an error code reports failures there instead of throwing filesystem_error
    // out of a destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace engine

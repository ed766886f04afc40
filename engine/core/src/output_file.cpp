// OutputFile on POSIX descriptors.
#include "engine/core/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace engine {

Result<OutputFile, std::error_code> OutputFile::create_truncated(const std::filesystem::path& path) {
    // Old content is gone as soon as this succeeds, before the first write. O_NOFOLLOW makes the
    // open fail if the last path component is a symbolic link, and the process umask narrows the
    // 0666.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) return Err(std::error_code(errno, std::generic_category()));
    return OutputFile(descriptor);
}

// -1 marks an object without a descriptor, so the moved-from one closes nothing when it is
// destroyed.
OutputFile::OutputFile(OutputFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

// A single write may take only part of the bytes, so the loop goes on with the rest. After an
// error, some of them may already be in the file.
std::error_code OutputFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::error_code(errno, std::generic_category());
        }
        // No progress on a non-empty request would otherwise repeat forever.
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace engine

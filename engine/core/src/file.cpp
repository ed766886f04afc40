// The bounded whole-file reader on POSIX: opened without blocking (a FIFO would wait for a writer),
// checked to be a regular file, then read to at most one byte past the limit.
#include "engine/core/file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "engine/core/debug_text.hpp"

namespace engine {
namespace {

// Gives FileFault its own error category, so that read_file can report its own refusals and system
// errors through the same std::error_code type.
class FileFaultCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "file"; }
    std::string message(int value) const override {
        switch (static_cast<FileFault>(value)) {
            case FileFault::not_regular_file:
                return "not a regular file";
            case FileFault::too_large:
                return "file too large to read";
        }
        return "unknown file fault";
    }
};

// Owns one descriptor and closes it on every way out of read_file. A negative value means that
// nothing was opened, and copying is deleted because two owners would close the same number twice.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// A zero errno is replaced by EIO, because an error_code with value 0 reads as success.
std::error_code last_system_error() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

}  // namespace

const std::error_category& file_fault_category() {
    // Error categories are compared by address, so everyone must get this one instance; the
    // comparison in FileError::reason depends on it.
    static const FileFaultCategory category;
    return category;
}

std::error_code make_error_code(FileFault fault) { return {static_cast<int>(fault), file_fault_category()}; }

std::string FileError::reason() const {
    if (code.category() == file_fault_category()) return code.message();
    if (code == std::errc::illegal_byte_sequence) return "stream did not contain valid UTF-8";
    // Only system errors get the number. The file's own faults returned earlier, as their values
    // are not errno codes.
    return fmt::format("{} (os error {})", code.message(), code.value());
}

// The path is escaped because a file name may contain newlines or bytes that are not UTF-8.
std::string FileError::to_string() const { return debug_escaped(path.native()) + ": " + reason(); }

Result<std::string, FileError> read_file(const std::filesystem::path& path, std::size_t limit) {
    const auto fail = [&](std::error_code code) { return Err(FileError{path, code}); };
    // Cleared so that last_system_error cannot pick up a value left by an earlier call.
    errno = 0;
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal. The checks below
    // use fstat on this descriptor, so they apply to the very file that is read, even if the path
    // is replaced meanwhile.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return fail(last_system_error());
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return fail(last_system_error());
    if (!S_ISREG(status.st_mode)) return fail(FileFault::not_regular_file);
    // The sign is tested first, since a negative size would turn into a huge number in the
    // unsigned cast.
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > limit)
        return fail(FileFault::too_large);

    // The size is a hint only: the file may grow or shrink while it is read.
    std::string text;
    // The spare byte leaves room for the read that reports the end. For a 10-byte file the buffer
    // is 11: one read may return 10, the next returns 0. With no room left, a read of 0 bytes
    // would look like the end.
    text.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (length > limit) return fail(FileFault::too_large);
            // Growth doubles from at least 4096 and stops at one byte past the limit. With a limit
            // of 10000 the sizes can run 4096, 8192, 10001; filling the last proves the file too
            // large.
            text.resize(std::min(limit + 1, std::max<std::size_t>(length * 2, 4096)));
        }
        const ssize_t got = ::read(file.get(), text.data() + length, text.size() - length);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error());
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > limit) return fail(FileFault::too_large);
    text.resize(length);
    return text;
}

}  // namespace engine

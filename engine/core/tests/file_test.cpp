// The bounded file reader over small fixtures: a regular file is read whole, and every other kind of
// path, and a file past the limit, fails at once with an error that names it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/file.hpp"
#include "engine/core/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with its owner.
class Scratch {
  public:
    const fs::path& path() const { return dir_.path(); }
    // The byte count comes from the string's size, so a NUL inside the data is written like every
    // other byte, and an empty string leaves an empty file. The path is returned whether or not
    // the open succeeded.
    fs::path write(const std::string& name, const std::string& bytes) const {
        fs::path file = path() / name;
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return file;
    }

  private:
    engine::TemporaryDirectory dir_ = engine::TemporaryDirectory::create_or_none("quillmere-file-");
};

TEST(ReadFile, ReadsRegularFilesUpToTheLimitAndRefusesEverythingElse) {
    Scratch scratch;
    // With an empty path, path() / name would give bare relative names, and the fixtures would
    // land in the working directory.
    ASSERT_FALSE(scratch.path().empty());
    // The explicit length 8 is needed because a plain C string would end at the NUL, after five
    // bytes.
    const fs::path small = scratch.write("small.json", std::string("{\"a\":\0\xff}", 8));
    const fs::path eight = scratch.write("eight.txt", "12345678");
    const fs::path fifo = scratch.path() / "pipe";
    // Opening a pipe for reading normally waits for a writer, and none exists here, so the read
    // must fail without blocking.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = scratch.path() / "zero.json";
    // This device never reports an end, so a reader that only looked for end of file would not
    // return. It also shows that a link is judged by its target.
    fs::create_symlink("/dev/zero", zero);
    const fs::path linked = scratch.path() / "linked.json";
    fs::create_symlink(small, linked);

    auto whole = engine::read_file(small);
    ASSERT_TRUE(whole) << whole.error().to_string();
    EXPECT_EQ(*whole, std::string("{\"a\":\0\xff}", 8));  // bytes unchanged, NUL included
    EXPECT_EQ(engine::read_file(linked).value(), *whole);
    // The limit is inclusive: eight bytes pass with limit 8, while the first row below refuses the
    // same file with limit 7.
    EXPECT_EQ(engine::read_file(eight, 8).value(), "12345678");

    struct Case {
        fs::path path;
        std::size_t limit;
        // Equality of error codes needs the same category as well as the same number.
        std::error_code code;
        std::string reason;
    };
    const Case cases[] = {
        {eight, 7, engine::FileFault::too_large, "file too large to read"},
        {fifo, engine::kFileSizeLimit, engine::FileFault::not_regular_file, "not a regular file"},
        {zero, engine::kFileSizeLimit, engine::FileFault::not_regular_file, "not a regular file"},
        {scratch.path(), engine::kFileSizeLimit, engine::FileFault::not_regular_file, "not a regular file"},
        {scratch.path() / "missing.json", engine::kFileSizeLimit,
         std::make_error_code(std::errc::no_such_file_or_directory),
         "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        const auto read = engine::read_file(c.path, c.limit);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().code, c.code) << c.path;
        // The error keeps the path as the caller gave it, so the link to the device is reported as
        // zero.json and not as its target.
        EXPECT_EQ(read.error().path, c.path);
        EXPECT_EQ(read.error().reason(), c.reason) << c.path;
        EXPECT_EQ(read.error().to_string(), c.path.string() + ": " + c.reason);
    }
}

TEST(ReadFile, AFileLargerThanTheDefaultLimitFailsWithoutBeingRead) {
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    // Sparse: the size is there, the blocks are not.
    const fs::path big = scratch.write("big.json", "");
    // One byte over is the smallest size that must be refused.
    fs::resize_file(big, engine::kFileSizeLimit + 1);
    const auto read = engine::read_file(big);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, engine::FileFault::too_large);
}

}  // namespace

// Output files: created or truncated, written through, and never opened through a symbolic link.
#include <gtest/gtest.h>
#include <optional>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/output_file.hpp"
#include "engine/core/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The tests write through an OutputFile and check the result by path with a separate stream, so
// they see what has reached the file and not what a writer still holds. Each test gets its own
// directory from the fixture. A file that cannot be opened reads as an empty string here, the same
// as an empty file.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class OutputFileTest : public testing::Test {
  protected:
    void SetUp() override {
        auto made = engine::TemporaryDirectory::create("quillmere-out-");
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // its directory.
        ASSERT_TRUE(made.has_value());
        scratch_.emplace(std::move(*made));
        dir_ = scratch_->path();
    }
    std::optional<engine::TemporaryDirectory> scratch_;  // removed with the fixture
    fs::path dir_;
};

TEST_F(OutputFileTest, CreatesOrTruncatesAndWritesThrough) {
    const fs::path path = dir_ / "run.txt";
    // The temporary stream is destroyed at the end of this statement, so the old text is on file
    // before the next open.
    std::ofstream(path) << "an older and longer run";
    auto file = engine::OutputFile::create_truncated(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(contents(path), "");
    // The return value tests true on an error, so false means the write succeeded.
    EXPECT_FALSE(file->write_all("eins\n"));
    EXPECT_FALSE(file->write_all("zwei\n"));
    EXPECT_EQ(contents(path), "eins\nzwei\n") << "readable before the file is closed";
}

TEST_F(OutputFileTest, PlantedSymlinkIsNotFollowed) {
    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, dir_ / "run.txt");
    auto file = engine::OutputFile::create_truncated(dir_ / "run.txt");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), std::errc::too_many_symbolic_link_levels);
    // An open that followed the link would have truncated the target even without a write.
    EXPECT_EQ(contents(victim), "keep me");
}

}  // namespace

// The generator is deterministic and the program embeds exactly what it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "embedded.hpp"

namespace {

// Binary mode keeps line endings untouched, so the comparison is byte for byte. A file that cannot
// be opened reads as an empty string, which makes a missing output show up as a mismatch.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in{path, std::ios::binary};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ContentGenerator, TwoRunsWriteTheEmbeddedBytes) {
    // The random suffix keeps simultaneous test processes out of each other's directories.
    const auto base = std::filesystem::temp_directory_path() /
                      ("content_gen_test_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(base);
    for (const char* run : {"first", "second"}) {
        const std::string command = std::string(ZANDREL_CONTENT_GEN) + " " + (base / run).string();
        // ASSERT rather than EXPECT: without a successful run there is nothing to compare, so the
        // test ends here.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const char* file : {"world_catalog.json"}) {
        EXPECT_EQ(read_file(base / "first" / file), zandrel_content::manifest::embedded_world_catalog());
        EXPECT_EQ(read_file(base / "second" / file), zandrel_content::manifest::embedded_world_catalog());
    }
    for (const auto& entry : zandrel_content::manifest::embedded_packages()) {
        // Each table entry maps to packages/<asset_type>/<asset_key>.json below the run's
        // directory.
        const auto relative =
            std::filesystem::path("packages") / entry.asset_type / (std::string(entry.asset_key) + ".json");
        EXPECT_EQ(read_file(base / "first" / relative), entry.json) << relative;
        EXPECT_EQ(read_file(base / "second" / relative), entry.json) << relative;
    }
    std::filesystem::remove_all(base);
}

}  // namespace

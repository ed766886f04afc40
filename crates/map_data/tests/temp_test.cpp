// The temporary map directory: its layout, its fresh unpredictable name, refused tags and file names,
// and its removal with the owner.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zandrel_map_data/temp.hpp"

namespace {

namespace fs = std::filesystem;
using zandrel_map_data::temp::TempMap;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, so a missing file shows up as a failed comparison.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TempMap, WritesLegendAndRoomsUnderAFreshName) {
    // Declared outside the block so that the path outlives the TempMap and can be checked after
    // its removal.
    fs::path where;
    {
        // "0001.json" is given twice; files are written in list order, so the later content
        // replaces the earlier.
        auto map =
            TempMap::create("layout", {{"0001.json", "first"}, {"0002.json", "b"}, {"0001.json", "later"}});
        ASSERT_TRUE(map) << map.error();
        where = map->path();
        EXPECT_EQ(where.parent_path(), fs::temp_directory_path());
        const std::string prefix = "zandrel-map-layout-" + std::to_string(::getpid()) + "-";
        const std::string name = where.filename().string();
        EXPECT_EQ(name.substr(0, prefix.size()), prefix);
        // The last six characters differ from run to run, so only their number is checked.
        EXPECT_EQ(name.size(), prefix.size() + 6) << name;
        EXPECT_EQ(fs::status(where).permissions() & fs::perms::all, fs::perms::owner_all)
            << "nobody else may put files into it";

        EXPECT_EQ(read(where / "ground.json"), zandrel_map_data::temp::STANDARD_LEGEND);
        EXPECT_EQ(read(where / "rooms" / "0001.json"), "later");
        EXPECT_EQ(read(where / "rooms" / "0002.json"), "b");

        // Files added after creation go with the directory too.
        std::ofstream(where / "rooms" / "extra.txt") << "x";
        // Removal has to be recursive, since a directory the owner didn't create must disappear as
        // well.
        fs::create_directory(where / "nested");
    }
    EXPECT_FALSE(fs::exists(where));
}

// Tag and process id are the same for both, so the names can differ in their last six characters
// alone.
TEST(TempMap, SameTagTwiceGivesTwoDirectories) {
    auto a = TempMap::create("twice", {});
    auto b = TempMap::create("twice", {});
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->path(), b->path());
    EXPECT_TRUE(fs::is_directory(a->path() / "rooms"));
    EXPECT_TRUE(fs::is_empty(a->path() / "rooms"));

    // A move hands the directory over; only the last owner deletes it.
    const fs::path where = a->path();
    // From here the directory belongs to moved, and a, which lives until the end of the test, must
    // not delete it. The other directory goes when its new owner leaves the inner block.
    TempMap moved = std::move(*a);
    { TempMap gone = std::move(*b); }
    EXPECT_TRUE(fs::exists(where));
    EXPECT_EQ(moved.path(), where);
}

// The start of the message tells which check refused: "temp map dir: " for the tag, "room file: "
// for a file name.
TEST(TempMap, RefusesTagsAndNamesThatLeaveTheirPlace) {
    for (const char* tag : {"../x", "a/b", "a b", "ä", "a.b"}) {
        const auto map = TempMap::create(tag, {});
        ASSERT_FALSE(map) << tag;
        EXPECT_EQ(map.error().rfind("temp map dir: ", 0), 0u) << map.error();
    }
    // The last name needs its explicit length: built from the literal alone, the string would end
    // at the NUL byte and be the acceptable name "a".
    const std::string names[] = {"", ".", "..", "../0001.json", "a/b", "a\\b", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        const auto map = TempMap::create("names", {{name, "x"}});
        ASSERT_FALSE(map) << name;
        EXPECT_EQ(map.error().rfind("room file: ", 0), 0u) << map.error();
    }
    // "..json" passes because the name as a whole is neither "." nor ".." and holds no separator;
    // leading dots alone are no reason to refuse.
    EXPECT_TRUE(TempMap::create("ok_Tag-9", {{"0042.json", "{}"}, {"..json", ""}}));
}

}  // namespace

// The map builder over small source directories: where each room's tiles land in the table, the
// directory listing, and what the builder refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "zandrel_map_data/built.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_map_data/temp.hpp"

namespace {

namespace dim = zandrel_map_data::dimensions;
namespace built = zandrel_map_data::built;
using zandrel_map_data::temp::TempMap;

// The expected positions are world tiles: room (1, 1) starts at (23, 13), since a room is 23 tiles
// wide and 13 high, and the local tile is added to that. Tree "5,6" therefore lands at (23 + 5, 13
// + 6) = (28, 19).
TEST(BuildMap, RoomNumberIsTheRoomIndexAndTilesKeepTheirPlace) {
    // Room 101 is room (1, 1). The first row of the file is y = 12, the last y = 0.
    const std::string grass(23, 'g');
    // Swapping the first g for w keeps the row at 23 characters and puts water at local (0, 12).
    std::string rows = "\"w" + grass.substr(1) + "\"";
    // Eleven plain rows between the two marked ones make up the 13 rows a room needs.
    for (int i = 1; i < 12; ++i) rows += ", \"" + grass + "\"";
    // The bottom row carries its water at the other end, local (22, 0), so a table flipped in x or
    // y would fail the checks below.
    rows += ", \"" + grass.substr(1) + "w\"";
    const std::string valid =
        R"({"room": 101, "ground": [)" + rows + R"(], "objects": {"tree": ["0,0", "5,6"]}})";
    const auto map = TempMap::create("build", {{"0101.json", valid}});
    ASSERT_TRUE(map) << map.error();
    const auto table = built::build_map(map->path());
    ASSERT_TRUE(table) << table.error();
    ASSERT_EQ(table->size(), dim::TABLE_BYTES);

    // Both layers use the same tile index, each from its own offset. The index is dereferenced
    // unchecked, so this helper may be asked for tiles inside the world only.
    const auto at = [&](std::int32_t x, std::int32_t y) {
        const std::size_t i = *dim::tile_index(x, y);
        return std::pair{(*table)[dim::GROUND_LAYER_OFFSET + i], (*table)[dim::OBJECT_LAYER_OFFSET + i]};
    };
    EXPECT_EQ(at(23, 13), std::pair(std::uint8_t{0}, std::uint8_t{1}));  // tree at (0, 0) of the room
    EXPECT_EQ(at(45, 13), std::pair(std::uint8_t{1}, std::uint8_t{0}));  // water at (22, 0)
    EXPECT_EQ(at(23, 25), std::pair(std::uint8_t{1}, std::uint8_t{0}));  // water at (0, 12)
    EXPECT_EQ(at(28, 19), std::pair(std::uint8_t{0}, std::uint8_t{1}));  // tree at (5, 6)
    // Four marked tiles in one room; every other room has no file and stays default grass.
    EXPECT_EQ(std::count(table->begin(), table->end(), std::uint8_t{1}), 4);
}

// Each case puts one faulty file into an otherwise usable map directory. The expected error begins
// with the file's path relative to that directory, then gives the reason, and is compared in full.
TEST(BuildMap, RefusesWhatTheTableCannotHold) {
    struct Case {
        std::string file;
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {"0007.json", R"({"room": 7, "objects": {"rock": ["1,1"]}})",
         "rooms/0007.json: Objekt \"rock\" gibt es in der Weltkarte nicht"},
        {"0007.json", R"({"room": 8})", "rooms/0007.json: \"room\" muss 7 sein, wie der Dateiname"},
        {"007.json", R"({"room": 7})",
         "rooms/007.json: Dateiname ist keine vierstellige Raumnummer 0000 bis 9999"},
        {"0007.txt", R"({"room": 7})", "rooms/0007.txt: keine .json-Datei"},
    };
    for (const Case& c : cases) {
        // TempMap accepts all these file names, even "007.json" and "0007.txt", so the refusal
        // comes from build_map and not from the set-up.
        const auto map = TempMap::create("refuse", {{c.file, c.content}});
        ASSERT_TRUE(map) << map.error();
        const auto table = built::build_map(map->path());
        ASSERT_FALSE(table) << c.file;
        EXPECT_EQ(table.error(), c.error);
    }
}

// A builder that read first would hang here instead of failing: /dev/zero never reaches its end,
// and opening a FIFO for reading normally blocks until a writer appears. The file type has to be
// checked before any read.
TEST(BuildMap, RefusesSourcesThatAreNotRegularFilesWithoutReadingThem) {
    enum class Kind { EndlessDevice, Fifo, Directory };
    struct Case {
        std::string file;  // inside the map directory
        Kind kind;
        std::string error;
    };
    const Case cases[] = {
        {"rooms/0007.json", Kind::EndlessDevice, "rooms/0007.json: not a regular file"},
        {"rooms/0007.json", Kind::Fifo, "rooms/0007.json: not a regular file"},
        {"rooms/0007.json", Kind::Directory, "rooms/0007.json: not a regular file"},
        {"ground.json", Kind::EndlessDevice, "ground.json: not a regular file"},
        {"ground.json", Kind::Fifo, "ground.json: not a regular file"},
    };
    for (const Case& c : cases) {
        const auto map = TempMap::create("special", {});
        ASSERT_TRUE(map) << map.error();
        const std::filesystem::path path = map->path() / c.file;
        // The path must be free before the special file is made. TempMap has already written
        // ground.json, which is deleted here; for the room file nothing exists yet and remove
        // simply returns false.
        std::filesystem::remove(path);
        switch (c.kind) {
            case Kind::EndlessDevice:
                // The link itself is harmless to create; the type that counts is that of its
                // target, a character device.
                std::filesystem::create_symlink("/dev/zero", path);
                break;
            case Kind::Fifo:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << c.file;
                break;
            case Kind::Directory:
                std::filesystem::create_directory(path);
                break;
        }
        const auto table = built::build_map(map->path());
        ASSERT_FALSE(table) << c.error;
        EXPECT_EQ(table.error(), c.error);
    }
}

// The listing either yields full paths for both files or an error code, with no partial result in
// between.
TEST(BuildMap, ListingNamesEveryEntryOrFailsWhole) {
    const auto map = TempMap::create("listing", {{"0001.json", ""}, {"0002.json", ""}});
    ASSERT_TRUE(map) << map.error();
    auto entries = built::list_directory(map->path() / "rooms");
    ASSERT_TRUE(entries);
    // Directory iteration has no defined order, so the entries are sorted before they are
    // compared.
    std::sort(entries->begin(), entries->end());
    EXPECT_EQ(*entries,
              (std::vector{map->path() / "rooms" / "0001.json", map->path() / "rooms" / "0002.json"}));

    const auto missing = built::list_directory(map->path() / "nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    // The rooms directory stands in for a map directory without a legend. Only the start of the
    // message is compared, as rfind with position 0 tests for a prefix; the reason after it is
    // left open.
    const auto no_legend = built::build_map(map->path() / "rooms");
    ASSERT_FALSE(no_legend);
    EXPECT_EQ(no_legend.error().rfind("ground.json: ", 0), 0u) << no_legend.error();
}

}  // namespace

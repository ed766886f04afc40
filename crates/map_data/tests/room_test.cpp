// Room files: reading with every refusal in its place, the tile texts, the fixed text layout and the
// round trip, file names and stems.
#include <gtest/gtest.h>

#include <string>

#include "zandrel_map_data/legend.hpp"
#include "zandrel_map_data/room.hpp"
#include "zandrel_map_data/temp.hpp"

namespace {

using zandrel_map_data::legend::Legend;
using zandrel_map_data::room::LocalTile;
using zandrel_map_data::room::RoomDoc;
namespace room = zandrel_map_data::room;

// Parsed once on first use and kept until the program ends, so the returned reference stays valid
// across tests. In this legend g is code 0 and the default, w is code 1. The result is
// dereferenced unchecked, which relies on the standard legend being valid.
const Legend& standard() {
    static const Legend legend = *Legend::parse(zandrel_map_data::temp::STANDARD_LEGEND);
    return legend;
}

// One full row of default ground; tests cut or extend it to get rows that are too short, too long
// or marked at one end.
const std::string G23(23, 'g');

// A "ground" member of 13 rows, the first row replaced by `first`.
std::string ground_rows(const std::string& first = G23) {
    std::string rows = "\"" + first + "\"";
    // Twelve more rows after the given one make 13.
    for (int i = 1; i < 13; ++i) rows += ", \"" + G23 + "\"";
    return "[" + rows + "]";
}

// Both "ground" and "objects" may be left out: the ground is then the legend's default everywhere
// and no object is placed, which equals RoomDoc::empty.
TEST(RoomDoc, OnlyTheRoomNumberGivesAnEmptyRoom) {
    const auto doc = RoomDoc::parse(42, R"({"room": 42})", standard());
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_TRUE(doc->is_empty(standard()));
    EXPECT_EQ(*doc, RoomDoc::empty(42, standard()));

    RoomDoc changed = *doc;
    changed.set_object(3, 4, "tree");
    EXPECT_FALSE(changed.is_empty(standard()));
    // Setting nullopt takes the tree away again, so the next check depends on the ground change
    // alone.
    changed.set_object(3, 4, std::nullopt);
    // Code 1 is water and differs from the default code 0; one such tile is enough to make the
    // room count as not empty.
    changed.set_ground(0, 0, 1);
    EXPECT_FALSE(changed.is_empty(standard()));
}

// Rows are written from north to south while y grows upwards, so row i of the text is y = 12 - i.
// The w in row 0 shows up at (0, 12) and not at (0, 0).
TEST(RoomDoc, FirstGroundRowIsTheTopRow) {
    const auto doc =
        RoomDoc::parse(0, R"({"room": 0, "ground": )" + ground_rows("w" + G23.substr(1)) + "}", standard());
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->ground(0, 12), 1);
    EXPECT_EQ(doc->ground(0, 0), 0);
    EXPECT_EQ(doc->ground(1, 12), 0);
}

// All texts are read as room 7, and those with several faults fix the order of the checks.
// {"Room": 7} also lacks "room", but the unknown field is reported; {"objects": 5} fails on the
// missing number before the wrong type of "objects".
TEST(RoomDoc, RefusalsInCheckOrder) {
    const std::string objects_ok = R"("objects": {"tree": ["1,1"]})";
    struct Case {
        std::string text;
        std::string error;
    };
    // Unknown fields are reported in byte order, not file order: "b" is named although "extra"
    // stands before it. The number must be a JSON integer, so 7.0 and "7" are refused like 8.
    // Messages about tiles repeat the entry as written, including its spaces.
    const Case cases[] = {
        {"[1]", "kein JSON-Objekt"},
        {R"({"Room": 7})", "unbekanntes Feld \"Room\""},
        {R"({"room": 7, "ground": [], "objects": {}, "extra": 1, "b": 2})", "unbekanntes Feld \"b\""},
        {R"({"objects": 5})", "\"room\" muss 7 sein, wie der Dateiname"},
        {R"({"room": "7"})", "\"room\" muss 7 sein, wie der Dateiname"},
        {R"({"room": -7})", "\"room\" muss 7 sein, wie der Dateiname"},
        {R"({"room": 7.0})", "\"room\" muss 7 sein, wie der Dateiname"},
        {R"({"room": 8})", "\"room\" muss 7 sein, wie der Dateiname"},
        {R"({"room": 7, "ground": "g"})", "\"ground\" ist keine Liste"},
        {R"({"room": 7, "ground": ["g"]})", "\"ground\" braucht 13 Zeilen"},
        {R"({"room": 7, "ground": )" + ground_rows() + R"(, "objects": 1})", "\"objects\" ist kein Objekt"},
        {R"({"room": 7, "ground": [1,2,3,4,5,6,7,8,9,10,11,12,13]})",
         "eine Zeile von \"ground\" ist kein Text"},
        {R"({"room": 7, "ground": )" + ground_rows(G23.substr(1)) + "}",
         "\"ground\" Zeile 0 braucht 23 Zeichen"},
        {R"({"room": 7, "ground": )" + ground_rows(G23 + "g") + "}", "\"ground\" Zeile 0 braucht 23 Zeichen"},
        // A two-byte character counts once, so 22 + ü is a full row whose ü is unknown.
        {R"({"room": 7, "ground": )" + ground_rows(G23.substr(1) + "ü") + "}",
         "\"ground\" Zeile 0: \"ü\" steht nicht in ground.json"},
        {R"({"room": 7, "objects": {"a b": []}})", "\"a b\" ist kein gültiger asset_key"},
        {R"({"room": 7, "objects": {"": []}})", "\"\" ist kein gültiger asset_key"},
        {R"({"room": 7, "objects": {"tree.x": []}})", "\"tree.x\" ist kein gültiger asset_key"},
        {R"({"room": 7, "objects": {"bäume": []}})", "\"bäume\" ist kein gültiger asset_key"},
        {R"({"room": 7, "objects": {"tree": "1,1"}})", "\"tree\" ist keine Liste"},
        {R"({"room": 7, "objects": {"tree": [[1, 1]]}})", "\"tree\": ein Eintrag ist kein \"x,y\""},
        {R"({"room": 7, "objects": {"tree": ["23,0"]}})", "\"tree\": \"23,0\" liegt nicht im Raum"},
        // The same tile twice fails on the second listing, keys taken in byte order.
        {R"({"room": 7, "objects": {"tree": ["1,1", " 1 , 1 "]}})",
         "\"tree\": auf  1 , 1  steht schon ein Objekt"},
        {R"({"room": 7, "objects": {"tree": ["1,1"], "rock": ["+1,01"]}})",
         "\"tree\": auf 1,1 steht schon ein Objekt"},
        {R"({"room": 7, )" + objects_ok + R"(, "ground": )" + ground_rows("x" + G23.substr(1)) + "}",
         "\"ground\" Zeile 0: \"x\" steht nicht in ground.json"},
    };
    for (const Case& c : cases) {
        const auto doc = RoomDoc::parse(7, c.text, standard());
        ASSERT_FALSE(doc) << c.text;
        EXPECT_EQ(doc.error(), c.error) << c.text;
    }
}

// The closing brace that ends the list wrongly is on the second line, and the message must say so
// without containing a line break itself.
TEST(RoomDoc, SyntaxErrorIsTheReadersOneLineWithPosition) {
    const auto doc = RoomDoc::parse(1, "{\"room\": 1,\n\"ground\": [}", standard());
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().find('\n'), std::string::npos) << doc.error();
    EXPECT_NE(doc.error().find("line 2"), std::string::npos) << doc.error();
}

// Each number may have surrounding white space, one sign and leading zeros; the value must then
// lie in 0 to 22 for x and 0 to 12 for y. "-0" passes because its value is 0. A number too large
// for an integer gives no tile, just like one outside the room.
TEST(RoomDoc, TileTexts) {
    struct Case {
        const char* text;
        std::optional<LocalTile> tile;
    };
    // The last entry surrounds the text with a no-break space and an ideographic space, so
    // trimming covers Unicode white space and not just ASCII. A space inside a number, as in "3
    // 4,5", is not trimmed.
    const Case cases[] = {
        {"3,4", LocalTile{3, 4}},
        {" 3 , 4 ", LocalTile{3, 4}},
        {"\t3,\n4", LocalTile{3, 4}},
        {"+3,4", LocalTile{3, 4}},
        {"03,4", LocalTile{3, 4}},
        {"22,12", LocalTile{22, 12}},
        {"0,0", LocalTile{0, 0}},
        {"-0,+0", LocalTile{0, 0}},
        {"3,4,5", std::nullopt},
        {"23,0", std::nullopt},
        {"0,13", std::nullopt},
        {"-1,0", std::nullopt},
        {"3", std::nullopt},
        {",", std::nullopt},
        {"3 4,5", std::nullopt},
        {"+-3,4", std::nullopt},
        {"0x3,4", std::nullopt},
        {"99999999999,0", std::nullopt},
        {"\u00A03,4\u3000", LocalTile{3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(room::parse_tile(c.text), c.tile) << '"' << c.text << '"';
}

// objects() counts placed objects and not keys: the file has two keys, but "tree" lists no tile,
// so the size is 1. A key without tiles is therefore lost when the room is written again.
TEST(RoomDoc, EmptyListPlacesNothingAndKeysWithDashesAreValid) {
    const auto doc =
        RoomDoc::parse(3, R"({"room": 3, "objects": {"tree": [], "big-rock_2": ["0,12"]}})", standard());
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->objects().size(), 1u);
    EXPECT_EQ(doc->object(0, 12), "big-rock_2");
    EXPECT_EQ(doc->object(0, 0), std::nullopt);
}

// The whole text is compared byte for byte, so the same room gives the same file whatever order it
// was edited in. Keys are sorted, which puts "rock" before "tree" although it was set last.
TEST(RoomDoc, TextLayoutIsFixed) {
    RoomDoc doc = RoomDoc::empty(42, standard());
    doc.set_ground(0, 12, 1);
    doc.set_ground(22, 0, 1);
    doc.set_object(5, 0, "tree");
    // Within a key the tiles are ordered by y first, then x: "5,0" comes before "1,12" although
    // its x is larger.
    doc.set_object(1, 12, "tree");
    doc.set_object(2, 2, "rock");
    std::string expected = "{\n  \"room\": 42,\n  \"ground\": [\n";
    expected += "    \"w" + G23.substr(1) + "\",\n";
    // With the marked top row before and the marked bottom row after, these eleven make 13. The
    // last row stands apart because it has no trailing comma.
    for (int i = 0; i < 11; ++i) expected += "    \"" + G23 + "\",\n";
    expected += "    \"" + G23.substr(1) + "w\"\n";
    expected +=
        "  ],\n"
        "  \"objects\": {\n"
        "    \"rock\": [\"2,2\"],\n"
        "    \"tree\": [\"5,0\", \"1,12\"]\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(doc.to_text(standard()), expected);

    const std::string empty = RoomDoc::empty(7, standard()).to_text(standard());
    EXPECT_NE(empty.find("  \"room\": 7,\n"), std::string::npos);
    // Without objects the braces close on the same line, and the text still ends with a line
    // break.
    EXPECT_TRUE(empty.ends_with("\"\n  ],\n  \"objects\": {}\n}\n")) << empty;
}

// A row is built from legend characters, and here two of the three must be escaped when written
// and unescaped when read. A row is still 23 characters long after reading, although its JSON text
// is longer.
TEST(RoomDoc, WrittenTextReadsBackEqual) {
    // A legend whose characters need escaping in JSON, to show the rows stay readable.
    const auto legend = Legend::parse(R"({"default": "\"", "kinds": {
        "\"": {"name": "quote", "walkable": true}, "\\": {"name": "slash", "walkable": false},
        "ü": {"name": "moor", "walkable": false}}})");
    ASSERT_TRUE(legend) << legend.error();
    RoomDoc doc = RoomDoc::empty(9999, *legend);
    for (std::int32_t y = 0; y < 13; ++y) {
        // The three kinds have codes 0 to 2 in character order: quotation mark, backslash, ü. The
        // sum modulo 3 cycles through them, so row y = 0 starts 0, 1, 2, 0 and neighbouring rows
        // are shifted by one.
        for (std::int32_t x = 0; x < 23; ++x) doc.set_ground(x, y, static_cast<std::uint8_t>((x + y) % 3));
    }
    // Key "a" gets two tiles, set in neither key nor tile order, and "Z_9-" uses each sort of
    // permitted character. Equality after reading shows that the order of placing leaves no trace.
    doc.set_object(22, 12, "a");
    doc.set_object(0, 0, "Z_9-");
    doc.set_object(4, 7, "a");
    const auto back = RoomDoc::parse(9999, doc.to_text(*legend), *legend);
    ASSERT_TRUE(back) << back.error() << "\n" << doc.to_text(*legend);
    EXPECT_EQ(*back, doc);
}

TEST(RoomDoc, FileNamesAndStems) {
    EXPECT_EQ(room::room_file_name(7), "0007.json");
    EXPECT_EQ(room::room_file_name(42), "0042.json");
    // Four digits are a minimum width: a larger number is written in full and not cut off.
    EXPECT_EQ(room::room_file_name(65535), "65535.json");
    // Turns a refusal into -1, which no room number can be, so the checks below can compare plain
    // integers.
    const auto number_of = [](const char* stem) {
        const auto number = room::room_number_from_file_stem(stem);
        return number ? static_cast<int>(*number) : -1;
    };
    EXPECT_EQ(number_of("0007"), 7);
    EXPECT_EQ(number_of("0000"), 0);
    EXPECT_EQ(number_of("9999"), 9999);
    // The stem must be exactly four ASCII digits. "+123" has the right length but holds a sign,
    // and the last two are four digits each in other scripts, which must not be read as 1234 or 7.
    for (const char* stem : {"007", "00007", "12a4", "", "+123", "１２３４", "٠٠٠٧"}) {
        const auto number = room::room_number_from_file_stem(stem);
        ASSERT_FALSE(number) << stem;
        EXPECT_EQ(number.error(), "Dateiname ist keine vierstellige Raumnummer 0000 bis 9999");
    }
}

// Keys are non-empty and made of ASCII letters, digits, dash and underscore. A dot, slash, space
// or umlaut makes a key invalid.
TEST(RoomDoc, AssetKeys) {
    for (const char* key : {"tree", "big-rock_2", "A", "0"}) EXPECT_TRUE(room::valid_object_key(key)) << key;
    for (const char* key : {"", "a b", "a.b", "bäume", "a/b"})
        EXPECT_FALSE(room::valid_object_key(key)) << key;
}

// Unlike parse_tile, which answers a bad text with no tile, the accessors end the program for a
// tile outside the room, so callers must check the range first. GoogleTest runs the dying
// statement in a child process and matches its error output.
TEST(RoomDocDeathTest, TileOutsideTheRoomStops) {
    const RoomDoc doc = RoomDoc::empty(0, standard());
    EXPECT_DEATH((void)doc.ground(23, 0), "tile 23,0 is not in a room");
    // The setter needs an object that is not const, hence the copy.
    RoomDoc changed = doc;
    EXPECT_DEATH(changed.set_object(0, -1, "tree"), "tile 0,-1 is not in a room");
}

}  // namespace

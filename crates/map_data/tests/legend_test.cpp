// The ground legend: codes by character order, the default kind, and every refusal with its exact text.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <string>

#include "zandrel_map_data/legend.hpp"
#include "zandrel_map_data/temp.hpp"

namespace {

using zandrel_map_data::legend::Legend;

// Wraps the kinds in a complete legend text. The tail brings its own leading comma, so passing an
// empty tail leaves out "default" and the JSON stays well formed.
std::string kinds_json(const std::string& kinds, const std::string& tail = R"(, "default": "g")") {
    return R"({"kinds": {)" + kinds + "}" + tail + "}";
}

// The file lists w before g, yet g gets code 0 because U+0067 sorts before U+0077. Codes therefore
// don't change when a legend is reordered. The extra members "colour" and "comment" are accepted
// and ignored.
TEST(Legend, CodesFollowCharacterOrderNotFileOrder) {
    const auto legend = Legend::parse(kinds_json(R"("w": {"name": "water", "walkable": false},
                                                    "g": {"name": "grass", "walkable": true, "colour": 3})",
                                                 R"(, "default": "gw", "comment": 1)"));
    ASSERT_TRUE(legend) << legend.error();
    EXPECT_EQ(legend->code_of(U'g'), 0);
    EXPECT_EQ(legend->code_of(U'w'), 1);
    EXPECT_EQ(legend->code_of(U'x'), std::nullopt);
    EXPECT_EQ(legend->default_code(), 0) << "only the first character of the default counts";
    ASSERT_NE(legend->kind(1), nullptr);
    EXPECT_EQ(legend->kind(1)->name, "water");
    EXPECT_FALSE(legend->kind(1)->walkable);
    // Two kinds use codes 0 and 1, so 2 is the first code without a kind and yields a null
    // pointer.
    EXPECT_EQ(legend->kind(2), nullptr);
}

TEST(Legend, StandardLegendGivesGrassZeroWaterOne) {
    const auto legend = Legend::parse(zandrel_map_data::temp::STANDARD_LEGEND);
    ASSERT_TRUE(legend) << legend.error();
    // Pins the text's length in bytes, so an edit to the shared legend that changes its size shows
    // up here.
    EXPECT_EQ(zandrel_map_data::temp::STANDARD_LEGEND.size(), 135u);
    EXPECT_EQ(legend->code_of(U'g'), 0);
    EXPECT_EQ(legend->code_of(U'w'), 1);
    EXPECT_EQ(legend->default_code(), 0);
    EXPECT_TRUE(legend->kind(0)->walkable);
}

// "ü" takes two bytes in UTF-8 but counts as one character. Its code point U+00FC lies after g,
// which gives it code 1.
TEST(Legend, OneNonAsciiCharacterIsAKind) {
    const auto legend = Legend::parse(
        kinds_json(R"("ü": {"name": "moor", "walkable": false}, "g": {"name": "grass", "walkable": true})"));
    ASSERT_TRUE(legend) << legend.error();
    EXPECT_EQ(legend->code_of(U'ü'), 1);
}

// Several texts have more than one fault, and the expected message fixes which is found first.
// With the single kind "gg" and default "g", the default names no kind either, but the bad key is
// reported.
TEST(Legend, RefusalsInCheckOrder) {
    const std::string grass = R"("g": {"name": "grass", "walkable": true})";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"[]", "\"kinds\" fehlt"},
        {R"({"default": "g"})", "\"kinds\" fehlt"},
        {R"({"kinds": [], "default": "g"})", "\"kinds\" fehlt"},
        {kinds_json(R"("gg": {"name": "x", "walkable": true})"), "\"gg\" ist kein einzelnes Zeichen"},
        {kinds_json(R"("": {"name": "x", "walkable": true})"), "\"\" ist kein einzelnes Zeichen"},
        {kinds_json(R"("g": "grass")"), "\"g\" hat keinen Namen"},
        {kinds_json(R"("g": {"name": 3, "walkable": true})"), "\"g\" hat keinen Namen"},
        {kinds_json(R"("g": {"name": "grass", "walkable": "yes"})"), "\"g\" hat kein \"walkable\""},
        {kinds_json(R"("g": {"name": "grass"})"), "\"g\" hat kein \"walkable\""},
        // A faulty kind is reported even when the default is missing too.
        {kinds_json(R"("g": {"walkable": true})", ""), "\"g\" hat keinen Namen"},
        {kinds_json(grass, ""), "\"default\" fehlt"},
        {kinds_json(grass, R"(, "default": 7)"), "\"default\" fehlt"},
        {kinds_json(grass, R"(, "default": "")"), "\"default\" fehlt"},
        {kinds_json(grass, R"(, "default": "w")"), "\"default\" nennt keine Bodenart"},
    };
    for (const Case& c : cases) {
        const auto legend = Legend::parse(c.text);
        ASSERT_FALSE(legend) << c.text;
        EXPECT_EQ(legend.error(), c.error) << c.text;
    }
}

TEST(Legend, SyntaxErrorIsTheReadersOneLineWithPosition) {
    const auto legend = Legend::parse("{\n  \"kinds\": {,\n}");
    ASSERT_FALSE(legend);
    EXPECT_EQ(legend.error().find('\n'), std::string::npos) << legend.error();
    EXPECT_NE(legend.error().find("line 2"), std::string::npos) << legend.error();
}

// Kinds for 256 or 257 distinct characters from U+0100 on (all two-byte UTF-8).
std::string many_kinds(int count) {
    std::string kinds;
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned>(0x100 + i);
        // Encodes the code point by hand: the upper bits go into the lead byte, the low six into
        // the second. U+0100 becomes C4 80. This form holds up to U+07FF, far above the U+0200
        // that the largest count reaches.
        const std::string utf8{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        // Doubled braces are fmt's way to print a single one. The comma goes before every kind but
        // the first.
        kinds += fmt::format(R"({}"{}": {{"name": "k{}", "walkable": true}})", i == 0 ? "" : ",", utf8, i);
    }
    // The default is U+0100, the first character generated, so it names a kind for any count of at
    // least one.
    return kinds_json(kinds, R"(, "default": "Ā")");
}

// Codes run from 0 to 255, which is what one byte can hold. The 256th character is U+0100 + 255 =
// U+01FF and gets the last code; one more kind makes the whole legend fail.
TEST(Legend, AtMost256Kinds) {
    const auto full = Legend::parse(many_kinds(256));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->kinds().size(), 256u);
    EXPECT_EQ(full->code_of(U'\u01FF'), 255);
    const auto over = Legend::parse(many_kinds(257));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "mehr als 255 Bodenarten");
}

}  // namespace

// Text layout: word wrap with centred lines, hard line breaks, and text of arbitrary bytes.
#include "engine/core/utf8.hpp"
#include "ui_fixture.hpp"

#include <random>
#include <string>
#include <vector>

namespace {

using namespace ui_test;
using engine::Entity;

// Drives text layout through a UiApp and checks the TextLayout each entity holds afterwards. A
// test spawns a text node, runs ui.frame() and only then reads the lines, because the frame is
// what computes them. Lines are half-open byte ranges into `shown`, the repaired text, not into
// the source string. The two can differ in length, so line_text has to cut from `shown`.
std::string line_text(const TextLayout& t, const TextLine& l) {
    return t.shown.substr(l.begin, l.end - l.begin);
}

TEST(Text, WrapsAtWordsAndCentresEachLine) {
    UiApp ui;
    // Where lines break depends on glyph widths, so the fallback font would make the pixel limits
    // below mean something else.
    ASSERT_FALSE(ui.world().resource<UiContext>()->using_fallback_font());
    Node box;
    box.width = Val::px(82.4f);
    const std::string words = "Hammer Mage of the Northern Marsh";
    const Entity e = ui.text(box, UiText{words, 20.0f, {1, 1, 1, 1}, true, true});
    ui.frame();

    const TextLayout& t = ui.text_layout(e);
    ASSERT_GE(t.lines.size(), 3u);
    std::string joined;
    for (const TextLine& l : t.lines) {
        EXPECT_GT(l.width, 0.0f);
        EXPECT_LE(l.width, 82.4f) << line_text(t, l);
        // Each line is centred by itself: one 60 px wide starts at (82.4 − 60) / 2 = 11.2.
        EXPECT_FLOAT_EQ(l.x, (82.4f - l.width) / 2.0f) << line_text(t, l);
        // Joining with single spaces gives the source back only if each break swallowed exactly
        // its space and no word was cut or lost.
        joined += (joined.empty() ? "" : " ") + line_text(t, l);
    }
    EXPECT_EQ(joined, words);
    EXPECT_FLOAT_EQ(ui.computed(e).height, 20.0f * static_cast<float>(t.lines.size()));
}

// A name wider than its button (a character label at 1024 × 640) is never cut inside the word.
TEST(Text, AWordWiderThanTheWidthStaysWhole) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // The word that does not fit moves to its own line and leaves "a" alone before it. Both spaces
    // at a break vanish, while the space inside "of it" stays because those words share a line.
    const std::vector<Case> cases{
        {"Hammera", {"Hammera"}},
        {"Hammerer", {"Hammerer"}},
        {"Hammerer Hammera", {"Hammerer", "Hammera"}},
        {"a Hammerer b", {"a", "Hammerer", "b"}},
        {"Hammerer  of it", {"Hammerer", "of it"}},
    };
    UiApp ui;
    for (const Case& c : cases) {
        Node box;
        box.width = Val::px(60.0f);
        const Entity e = ui.text(box, UiText{c.text, 20.0f, {1, 1, 1, 1}, true, true});
        ui.frame();
        const TextLayout& t = ui.text_layout(e);
        std::vector<std::string> lines;
        for (const TextLine& l : t.lines) lines.push_back(line_text(t, l));
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(Text, LineFeedsBreakAndUnwrappedTextKeepsItsWidth) {
    UiApp ui;
    Node narrow;
    narrow.width = Val::px(10);
    const Entity e = ui.text(narrow, UiText{"first line\nsecond line", 16.0f});
    ui.frame();
    const TextLayout& t = ui.text_layout(e);
    ASSERT_EQ(t.lines.size(), 2u);
    EXPECT_EQ(line_text(t, t.lines[0]), "first line");
    EXPECT_EQ(line_text(t, t.lines[1]), "second line");
    // Without the wrap flag the text overflows its 10 px node, and it starts at 0 where centring
    // would give a negative x.
    EXPECT_GT(t.lines[1].width, 10.0f);
    EXPECT_FLOAT_EQ(t.lines[1].x, 0.0f);
}

TEST(Text, InvalidBytesShowAsReplacementCharacters) {
    struct Case {
        std::string source;
        std::string shown;
    };
    // Literals are split after a hex escape because the escape would otherwise take a following b
    // or e as another digit. The explicit length 3 keeps the zero byte, where a plain C string
    // would end. Each byte of the cut sequence gets its own replacement character.
    const Case cases[] = {
        {std::string("a\xFF"
                     "b",
                     3),
         "a\xEF\xBF\xBD"
         "b"},
        {std::string("x\0y", 3), "x\xEF\xBF\xBDy"},
        {"C:\r\nD", "C:\nD"},
        {"\xC3\xA4\xE2\x80", "\xC3\xA4\xEF\xBF\xBD\xEF\xBF\xBD"},  // a cut sequence at the end
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
    };
    UiApp ui;
    for (const Case& c : cases) {
        const Entity e = ui.text(Node{}, UiText{c.source, 16.0f});
        ui.frame();
        EXPECT_EQ(ui.text_layout(e).shown, c.shown);
    }
}

// Whatever the bytes, layout ends with valid text cut into ordered lines that fit the width or hold one
// word alone.
TEST(Text, AnyTenThousandBytesLayOutIntoFittingLines) {
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(10'000, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    // One unbreakable word, nothing but break points, and empty lines followed by lead bytes that
    // lack their second byte.
    const std::string cases[] = {noise, std::string(10'000, 'W'), std::string(10'000, ' '),
                                 std::string(5'000, '\n') + std::string(5'000, '\xC3')};
    UiApp ui;
    for (const std::string& source : cases) {
        Node box;
        box.width = Val::px(50);
        const Entity e = ui.text(box, UiText{source, 20.0f, {1, 1, 1, 1}, true, true});
        ui.frame();
        const TextLayout& t = ui.text_layout(e);
        EXPECT_TRUE(engine::utf8::is_valid(t.shown));
        std::uint32_t previous_end = 0;
        for (const TextLine& l : t.lines) {
            // Gaps between lines are allowed, since spaces and line feeds at a break belong to no
            // line; overlaps are not.
            ASSERT_GE(l.begin, previous_end);
            ASSERT_LE(l.end, t.shown.size());
            previous_end = l.end;
            const std::string text = line_text(t, l);
            const bool one_word = text.find_first_of(" \t") == std::string::npos;
            EXPECT_TRUE(l.width <= 50.0f || one_word) << l.width;
        }
        // Text of n line feeds makes up to n + 1 lines, hence the extra one.
        EXPECT_LE(t.lines.size(), t.shown.size() + 1);
        EXPECT_FLOAT_EQ(ui.computed(e).height, 20.0f * static_cast<float>(t.lines.size()));
    }
}

}  // namespace

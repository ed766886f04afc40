// Escaping for diagnostic forms and for messages that quote outside bytes: the result is always valid
// UTF-8 on one line, and valid text other than controls, quotes and backslashes is left as it is.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/debug_text.hpp"
#include "engine/core/utf8.hpp"

namespace {

TEST(DebugText, EscapesControlsQuotesAndEveryByteThatIsNotUtf8) {
    struct Case {
        std::string text;
        std::string debug;    // debug_escaped
        std::string message;  // escape_invalid_utf8
    };
    const Case cases[] = {
        {"plain äß € 😀", "plain äß € 😀", "plain äß € 😀"},
        {"say \"hi\"\\", "say \\\"hi\\\"\\\\", "say \"hi\"\\"},
        {"a\nb\tc\r\x01\x7f", "a\\nb\\tc\\r\\u{1}\\u{7f}", "a\nb\tc\r\x01\x7f"},
        {std::string("nul\0", 4), "nul\\0", std::string("nul\0", 4)},
        {"C1 \xc2\x85", "C1 \\u{85}", "C1 \xc2\x85"},
        {"\"\xff\"", "\\\"\\xff\\\"", "\"\\xff\""},
        {"\xc3", "\\xc3", "\\xc3"},                              // cut off
        {"\x80\xbf", "\\x80\\xbf", "\\x80\\xbf"},                // lone continuation bytes
        {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},                // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},  // surrogate
        {"\xe2\x82\xac\xe2\x82", "€\\xe2\\x82", "€\\xe2\\x82"},  // whole sign, then a broken one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::debug_escaped(c.text), c.debug) << c.debug;
        EXPECT_EQ(engine::escape_invalid_utf8(c.text), c.message) << c.debug;
        EXPECT_TRUE(engine::utf8::is_valid(engine::debug_quoted(c.text))) << c.debug;
    }
    EXPECT_EQ(engine::debug_quoted("x\xff"), "\"x\\xff\"");
}

TEST(DebugText, ShownValueCutsLongValuesOnCharactersAndSaysTheirLength) {
    const std::string e_acute = "\xc3\xa9";
    std::string accents;
    for (int i = 0; i < 300; ++i) accents += e_acute;
    std::string first_accents;
    for (int i = 0; i < 200; ++i) first_accents += e_acute;
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {std::string(200, 'x'), std::string(200, 'x')},
        {std::string(201, 'x'), std::string(200, 'x') + "… (201 bytes)"},
        {std::string(100000, 'x'), std::string(200, 'x') + "… (100000 bytes)"},
        // Never inside a character: 200 two-byte characters are 400 bytes.
        {accents, first_accents + "… (600 bytes)"},
        // A stray byte counts as one character and stays for the line's escaping.
        {std::string(199, 'x') + "\xff" + e_acute, std::string(199, 'x') + "\xff… (202 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::shown_value(c.text), c.shown) << c.text.size();
}

}  // namespace

// Strict UTF-8 decoding at the edges of the well-formed ranges, encoding round trips, and trimming.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/core/utf8.hpp"

namespace {

// Each byte string goes through is_valid and decode, which must agree, and what decodes is
// appended again and must give the same bytes. Trimming is then tested on white space of several
// encoded lengths and on broken sequences.
TEST(Utf8, DecodesOnlyWellFormedSequences) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    for (const Case& c : {Case{"a", true}, Case{"\xC3\x9F", true}, Case{"\xE2\x80\xA8", true},
                          Case{"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
                          Case{"\xC0\xAF", false},          // overlong '/'
                          Case{"\xE0\x9F\xBF", false},      // overlong
                          Case{"\xED\xA0\x80", false},      // surrogate
                          Case{"\xF4\x90\x80\x80", false},  // above U+10FFFF
                          Case{"\xF5\x80\x80\x80", false}, Case{"\x80", false}, Case{"\xE2\x80", false}}) {
        EXPECT_EQ(engine::utf8::is_valid(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
        const auto d = engine::utf8::decode(c.bytes);
        EXPECT_EQ(d.has_value(), c.valid);
        if (d) {
            // Valid rows hold exactly one code point, so its length must cover the whole row.
            EXPECT_EQ(d->length, c.bytes.size());
            std::string again;
            engine::utf8::append(again, d->code_point);
            EXPECT_EQ(again, c.bytes);
        }
    }
    // Offset 2 equals the size of the text, so there is no byte left to decode.
    EXPECT_FALSE(engine::utf8::decode("ab", 2).has_value()) << "nothing at the end";
}

TEST(Utf8, TrimsUnicodeWhiteSpaceAndKeepsInvalidBytes) {
    // Multi-byte spaces are removed whole at both ends, while the one between x and y stays.
    EXPECT_EQ(engine::utf8::trim(" \t\xE2\x80\xA8 x y\xC2\xA0\xE3\x80\x80"), "x y");
    EXPECT_EQ(engine::utf8::trim("   "), "");
    EXPECT_EQ(engine::utf8::trim(" \xFF "), "\xFF") << "an invalid byte is content, never white space";
    // These two bytes begin like the separator trimmed above but lack the third, so they must
    // stay.
    EXPECT_EQ(engine::utf8::trim("x\xE2\x80"), "x\xE2\x80");
}

}  // namespace

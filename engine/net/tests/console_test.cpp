// Escaping text that came from the network before it reaches a console.
#include <gtest/gtest.h>

#include "engine/net/console.hpp"

TEST(EscapeForConsole, ControlBytesAndBrokenUtf8BecomeEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The backslash is doubled so that plain text cannot pass for an escape. C2 9B is well-formed
    // UTF-8 for the control U+009B and is still escaped byte by byte; ED A0 80 encodes a
    // surrogate, which UTF-8 forbids.
    for (const Case& c :
         {Case{"Wartung läuft", "Wartung läuft"}, Case{"\x1b[31mrot", "\\x1b[31mrot"},
          Case{"a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd"}, Case{"back\\slash", "back\\\\slash"},
          Case{"\xC3", "\\xc3"},
          Case{"\xC2\x9B"
               "2J",
               "\\xc2\\x9b2J"},
          Case{"\xED\xA0\x80", "\\xed\\xa0\\x80"}, Case{"\x7f", "\\x7f"}, Case{"€ 😀", "€ 😀"}}) {
        EXPECT_EQ(engine::net::escape_for_console(c.in), c.out) << testing::PrintToString(c.in);
    }
}

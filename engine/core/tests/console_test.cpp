// Escaping outside text for the console, the colour decision and the game's console line.
#include <gtest/gtest.h>

#include "engine/core/console.hpp"

namespace {

using engine::log::Field;
using engine::log::Level;
using engine::log::Record;
using engine::log::SpanRecord;

TEST(EscapeForConsole, ControlBytesAndBrokenUtf8BecomeEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The inputs include a cut-off sequence (C3), a C1 control in valid UTF-8 (C2 9B) and an
    // encoded surrogate (ED A0 80). The literal before "2J" is split because a hex escape takes
    // every hex digit that follows and would swallow the 2.
    for (const Case& c :
         {Case{"Wartung läuft", "Wartung läuft"}, Case{"\x1b[31mrot", "\\x1b[31mrot"},
          Case{"a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd"}, Case{"back\\slash", "back\\\\slash"},
          Case{"\xC3", "\\xc3"},
          Case{"\xC2\x9B"
               "2J",
               "\\xc2\\x9b2J"},
          Case{"\xED\xA0\x80", "\\xed\\xa0\\x80"}, Case{"\x7f", "\\x7f"}, Case{"€ 😀", "€ 😀"}}) {
        EXPECT_EQ(engine::escape_for_console(c.in), c.out) << testing::PrintToString(c.in);
    }
}

TEST(ConsoleColour, OnlyANonEmptyUtf8NoColorTurnsItOff) {
    struct Case {
        std::optional<std::string> no_color;
        bool colour;
    };
    // Any non-empty valid text counts, not just "1", including the non-ASCII C3 A4. The invalid
    // byte FF is treated as if the variable were unset.
    for (const Case& c : {Case{std::nullopt, true}, Case{"", true}, Case{"1", false}, Case{"ja bitte", false},
                          Case{"\xff", true}, Case{"\xC3\xA4", false}}) {
        EXPECT_EQ(engine::console_colour_wanted(c.no_color), c.colour)
            << testing::PrintToString(c.no_color.value_or("<unset>"));
    }
}

Record event(std::string message, std::vector<Field> fields, std::vector<SpanRecord> spans) {
    // Level and target are fixed because console_line prints neither of them.
    return Record{Level::Info, "game_console", std::move(message), std::move(fields), std::move(spans)};
}

TEST(ConsoleLine, SpansThenMessageThenFieldsWithNamesColoured) {
    struct Case {
        Record record;
        std::string plain;
        std::string coloured;
    };
    // One span has fields and the other has none, which shows that braces appear only around
    // existing fields while the ": " follows both.
    const std::vector<SpanRecord> two_spans{{"session", {{"client_id", 7}}}, {"join", {}}};
    // The plain and coloured texts differ only by the style codes around names. The last case has
    // an empty message and must not start with a blank.
    for (const Case& c : {
             Case{event("Verbunden", {}, {}), "Verbunden\n", "Verbunden\n"},
             Case{event("Verbunden", {{"tick", 12}, {"ok", true}}, {}), "Verbunden tick=12 ok=true\n",
                  "Verbunden \x1b[3mtick\x1b[0m=12 \x1b[3mok\x1b[0m=true\n"},
             Case{event("Abgelehnt", {}, two_spans), "session{client_id=7}: join: Abgelehnt\n",
                  "\x1b[1msession\x1b[0m{\x1b[3mclient_id\x1b[0m=7}: \x1b[1mjoin\x1b[0m: Abgelehnt\n"},
             Case{event("", {{"a", 1}, {"b", 2}}, {}), "a=1 b=2\n", "\x1b[3ma\x1b[0m=1 \x1b[3mb\x1b[0m=2\n"},
         }) {
        EXPECT_EQ(engine::console_line(c.record, false), c.plain);
        EXPECT_EQ(engine::console_line(c.record, true), c.coloured);
    }
}

TEST(ConsoleLine, ServerTextsStayOnOneLineWithoutTerminalSequences) {
    // Control characters are placed in the message, in a field value and in a span's field value,
    // since each is escaped by a separate call.
    const Record record = event("Server sagt:\nneu\x1b[2J", {{"text", "zwei\nZeilen\x1b]0;x\x07"}},
                                {{"conn", {{"peer", "a\rb"}}}});
    for (bool colour : {false, true}) {
        const std::string line = engine::console_line(record, colour);
        // The first newline being the last character proves both that there is exactly one and
        // that it ends the line.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        // Searches for the whole sequence and not for ESC alone, because the coloured line
        // contains ESC bytes from its own styles.
        EXPECT_EQ(line.find("\x1b[2J"), std::string::npos) << line;
        EXPECT_EQ(line.find('\x07'), std::string::npos) << line;
    }
    // The exact text is compared without colour, showing that the harmless rest of each sequence,
    // such as [2J, stays readable after its escaped ESC.
    EXPECT_EQ(engine::console_line(record, false),
              "conn{peer=a\\x0db}: Server sagt:\\x0aneu\\x1b[2J text=zwei\\x0aZeilen\\x1b]0;x\\x07\n");
}

}  // namespace

// Texts written as a double-quoted literal for diagnostic forms such as `DesignError("…")`: quotes,
// backslashes and control characters get a backslash, so one error always prints as one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The text between double quotes: \" \\ \n \r \t \0 and \u{hex} for every other control character
// (C0, DEL and C1); a byte that is not part of well-formed UTF-8 becomes \xNN.
std::string debug_quoted(std::string_view text);

// The same escaping without the surrounding quotes.
std::string debug_escaped(std::string_view text);

// Only the control characters and malformed UTF-8 of that escaping, for a line that may already hold
// quoted forms (their backslashes stay as they are).
std::string escape_control_characters(std::string_view text);

// Only the bytes that are not part of well-formed UTF-8, each as \xNN; everything else stays. For
// messages that quote outside input (a parser's excerpt of the bytes it stopped at), which must remain
// valid text wherever they are shown.
std::string escape_invalid_utf8(std::string_view text);

// An outside value as an error line repeats it: at most `limit` characters (a byte that is not part of
// well-formed UTF-8 counts as one), a longer value cut there with "…" and its whole length in bytes, e.g.
// "aaaa… (100000 bytes)". Escaping is left to the line.
inline constexpr std::size_t shown_value_limit = 200;
std::string shown_value(std::string_view text, std::size_t limit = shown_value_limit);

}  // namespace engine

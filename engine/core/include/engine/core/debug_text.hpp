// Texts written as a double-quoted literal for diagnostic forms such as `DesignError("…")`: quotes,
// backslashes and control characters get a backslash, so one error always prints as one line.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The text between double quotes: \" \\ \n \r \t \0 and \u{hex} for every other control character
// (C0, DEL and C1); all other bytes, including invalid UTF-8, pass unchanged.
std::string debug_quoted(std::string_view text);

// The same escaping without the surrounding quotes.
std::string debug_escaped(std::string_view text);

}  // namespace engine

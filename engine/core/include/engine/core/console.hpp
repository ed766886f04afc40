// What reaches the console: outside text escaped so that no terminal sequence survives and one event
// stays one line, and the game's console line of a log event, coloured or plain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"

namespace engine {

// Control characters (including ESC, so no terminal sequence survives) and bytes that are not valid
// UTF-8 become \xNN escapes; a backslash becomes \\; other printable text is kept.
std::string escape_for_console(std::string_view text);

// Colour stays on unless NO_COLOR holds a non-empty value that is valid UTF-8; `no_color` is its raw
// value, none when unset.
bool console_colour_wanted(const std::optional<std::string>& no_color);

// One event as the player reads it: each enclosing span as "name{k=v k=v}: " (just "name: " without
// fields), then the message, then " key=value" per field, and a line feed. No time, level or target.
// With colour, span and field names carry ANSI escapes; a message alone is printed bare either way.
// Message and values are escaped as above.
std::string console_line(const log::Record& record, bool colour);

}  // namespace engine

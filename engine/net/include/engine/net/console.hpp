// Text that came from the network is escaped before it reaches a console or a log line.
#pragma once

#include <string>
#include <string_view>

namespace engine::net {

// Control characters (including ESC, so no terminal sequence survives) and bytes that are not valid
// UTF-8 become \xNN escapes; a backslash becomes \\; other printable text is kept.
std::string escape_for_console(std::string_view text);

}  // namespace engine::net

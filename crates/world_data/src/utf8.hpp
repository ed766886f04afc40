// UTF-8 checks for texts read from the wire and for splitting an asset key into code points.
#pragma once

#include <cstddef>
#include <string_view>

namespace zandrel_world_data::utf8 {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view text);

// Byte length of the well-formed code point that starts text, or 0 when none does.
std::size_t first_code_point_length(std::string_view text);

}  // namespace zandrel_world_data::utf8

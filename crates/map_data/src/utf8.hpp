// Characters of the map sources, whose ground rows and legend keys are counted in characters (Unicode
// scalar values), not bytes. The texts come from the JSON reader, which has already checked them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zandrel_map_data::detail {

// The text's only character, when it has exactly one.
std::optional<char32_t> single_character(std::string_view text);

// A character inside a JSON string literal: quotation mark, backslash and control characters escaped.
void append_json_escaped(std::string& out, char32_t character);

}  // namespace zandrel_map_data::detail

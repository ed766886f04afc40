// UTF-8 in and out for the map sources, whose ground rows and legend keys are counted in characters
// (Unicode scalar values), not bytes. The texts come from the JSON reader, which has already checked them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zandrel_map_data::detail {

// The character starting at `at` and the byte just after it; none at the end of the text or on a
// malformed sequence.
struct Decoded {
    char32_t character = 0;
    std::size_t next = 0;
};
std::optional<Decoded> decode_at(std::string_view text, std::size_t at);

// The text's only character, when it has exactly one.
std::optional<char32_t> single_character(std::string_view text);

void append_utf8(std::string& out, char32_t character);

// A character inside a JSON string literal: quotation mark, backslash and control characters escaped.
void append_json_escaped(std::string& out, char32_t character);

}  // namespace zandrel_map_data::detail

// UTF-8 for every reader of outside text: strict decoding (the well-formed sequences of Unicode's table
// 3-7: no overlong forms, no surrogates, nothing above U+10FFFF), encoding, and Unicode white space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::utf8 {

struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 0;  // bytes
};

// The code point that starts at byte `at`; none at the end of the text or on a malformed sequence.
std::optional<Decoded> decode(std::string_view text, std::size_t at = 0);

bool is_valid(std::string_view text);

void append(std::string& out, char32_t code_point);

// Unicode's White_Space property.
bool is_white_space(char32_t code_point);

// The text without Unicode white space at either end; bytes that are not valid UTF-8 count as content.
std::string_view trim(std::string_view text);

}  // namespace engine::utf8

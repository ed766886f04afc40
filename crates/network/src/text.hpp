// Small text helpers of the settings readers: UTF-8 checks, Unicode white-space trimming, code points.
#pragma once

#include <cstddef>
#include <string_view>

namespace zandrel_network::text {

bool is_valid_utf8(std::string_view text);
// Trims Unicode white space (as the Unicode White_Space property lists it) from both ends.
std::string_view trim(std::string_view text);
// Number of code points of valid UTF-8 text.
std::size_t count_characters(std::string_view text);

}  // namespace zandrel_network::text

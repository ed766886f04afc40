// Character counting for the settings readers' messages.
#pragma once

#include <cstddef>
#include <string_view>

namespace zandrel_network::text {

// Code points of the text; a byte that does not start a valid sequence counts as one.
std::size_t count_characters(std::string_view text);

}  // namespace zandrel_network::text

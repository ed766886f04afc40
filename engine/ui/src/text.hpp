// Text preparation for layout: any bytes made into valid UTF-8, then broken into lines with ImGui's word
// wrap.
#pragma once

#include "engine/ui/node.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;

namespace engine::ui::detail {

// Valid UTF-8 for ImGui, which stops at a NUL or a malformed sequence: each byte that does not start a
// well-formed sequence, and each NUL, becomes U+FFFD; carriage returns are dropped.
std::string shown_text(std::string_view source);

// Breaks `shown` (valid UTF-8) at line feeds and, when a wrap width is given, at word boundaries so that
// every line fits it (a word longer than the width is cut, at least one character per line). Each line's
// trailing blanks do not count to its width; its x stays 0. Time and output are linear in the text's length.
void break_lines(const ImFont& font, float size, std::string_view shown, std::optional<float> wrap_width,
                 std::vector<TextLine>& out);

}  // namespace engine::ui::detail

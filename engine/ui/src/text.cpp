// Text preparation for layout: UTF-8 repair and line breaking on ImGui's metrics.
#include "text.hpp"

#include "engine/core/utf8.hpp"

#include <imgui.h>

#include <cfloat>

namespace engine::ui::detail {

std::string shown_text(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    std::size_t at = 0;
    while (at < source.size()) {
        const auto decoded = engine::utf8::decode(source, at);
        if (!decoded) {
            engine::utf8::append(out, U'\uFFFD');
            ++at;
            continue;
        }
        if (decoded->code_point == 0) {
            engine::utf8::append(out, U'\uFFFD');
        } else if (decoded->code_point != U'\r') {
            out.append(source.substr(at, decoded->length));
        }
        at += decoded->length;
    }
    return out;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Length of the UTF-8 sequence starting with this lead byte (the text is valid, so the lead byte decides).
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

void push_line(const ImFont& font, float size, const char* base, const char* begin, const char* end,
               std::vector<TextLine>& out) {
    const char* trimmed = end;
    while (trimmed > begin && is_blank(trimmed[-1])) --trimmed;
    const float width = trimmed > begin ? font.CalcTextSizeA(size, FLT_MAX, 0.0f, begin, trimmed).x : 0.0f;
    out.push_back(TextLine{static_cast<std::uint32_t>(begin - base),
                           static_cast<std::uint32_t>(trimmed - base), width, 0.0f});
}

}  // namespace

void break_lines(const ImFont& font, float size, std::string_view shown, std::optional<float> wrap_width,
                 std::vector<TextLine>& out) {
    out.clear();
    if (shown.empty()) return;
    const char* const base = shown.data();
    const char* const text_end = base + shown.size();
    const float scale = size / font.FontSize;
    const char* line = base;
    for (;;) {
        const char* line_end = line;
        while (line_end < text_end && *line_end != '\n') ++line_end;
        if (!wrap_width || line == line_end) {
            push_line(font, size, base, line, line_end, out);
        } else {
            const char* s = line;
            do {
                const char* eol = font.CalcWordWrapPositionA(scale, s, line_end, *wrap_width);
                // A width too small for one character still shows one per line, so every step advances.
                if (eol <= s) eol = s + sequence_length(static_cast<unsigned char>(*s));
                if (eol > line_end) eol = line_end;
                push_line(font, size, base, s, eol, out);
                s = eol;
                while (s < line_end && is_blank(*s)) ++s;
            } while (s < line_end);
        }
        if (line_end == text_end) break;
        line = line_end + 1;
    }
}

}  // namespace engine::ui::detail

// Text preparation for layout: UTF-8 repair and line breaking on ImGui's metrics.
#include "text.hpp"

#include "engine/core/utf8.hpp"

#include <imgui.h>

#include <cfloat>

namespace engine::ui::detail {

// The result is what break_lines takes as `shown`. Line offsets index this string, and they no
// longer match the source once a byte has been replaced or dropped.
std::string shown_text(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    std::size_t at = 0;
    while (at < source.size()) {
        const auto decoded = engine::utf8::decode(source, at);
        if (!decoded) {
            engine::utf8::append(out, U'\uFFFD');
            // Moving on by a single byte keeps a good character that follows a bad one: 'a', 0xFF,
            // 'b' becomes a, U+FFFD, b.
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

// Comparing single bytes is enough, because no byte of a multi-byte UTF-8 character equals a space
// or a tab.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

void push_line(const ImFont& font, float size, const char* base, const char* begin, const char* end,
               std::vector<TextLine>& out) {
    const char* trimmed = end;
    while (trimmed > begin && is_blank(trimmed[-1])) --trimmed;
    // FLT_MAX and 0 switch off ImGui's own width limit and wrapping, so this is the plain width of
    // one line. A line of blanks alone gets width 0.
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
    const char* line = base;
    // A final line feed yields one more, empty line: "a\n" gives the ranges 0–1 and 2–2.
    for (;;) {
        const char* line_end = line;
        while (line_end < text_end && *line_end != '\n') ++line_end;
        if (!wrap_width || line == line_end) {
            push_line(font, size, base, line, line_end, out);
        } else {
            // Lines break only between words: a word wider than the whole width keeps a line of its own.
            const char* s = line;
            // If "ab" fits but "ab cd" does not, the first pass pushes 0–2, the blank is skipped,
            // and the second pushes 3–5. Running at least once gives a line of blanks its empty
            // entry.
            do {
                const char* end = s;
                for (const char* at = s; at < line_end;) {
                    const char* word_end = at;
                    while (word_end < line_end && !is_blank(*word_end)) ++word_end;
                    // Measuring from the line's start counts the blanks between the words too.
                    if (end > s && font.CalcTextSizeA(size, FLT_MAX, 0.0f, s, word_end).x > *wrap_width)
                        break;
                    end = word_end;
                    at = word_end;
                    while (at < line_end && is_blank(*at)) ++at;
                }
                push_line(font, size, base, s, end, out);
                s = end;
                while (s < line_end && is_blank(*s)) ++s;
            } while (s < line_end);
        }
        if (line_end == text_end) break;
        line = line_end + 1;
    }
}

}  // namespace engine::ui::detail

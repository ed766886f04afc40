// Single characters and JSON escaping for the map source readers and writers.
#include "utf8.hpp"

#include <fmt/format.h>

#include "engine/core/utf8.hpp"

namespace zandrel_map_data::detail {

// Decoding stops after the first character and reports its length in bytes, so comparing that
// length with the whole text rejects anything that follows. "ü" decodes with length 2 out of 2
// bytes and is returned; "gg" decodes with length 1 out of 2 and gives nullopt.
std::optional<char32_t> single_character(std::string_view text) {
    const auto first = engine::utf8::decode(text);
    if (!first || first->length != text.size()) return std::nullopt;
    return first->code_point;
}

void append_json_escaped(std::string& out, char32_t c) {
    switch (c) {
        case U'"':
            out += "\\\"";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'\b':
            out += "\\b";
            return;
        case U'\f':
            out += "\\f";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (c < 0x20) {
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        return;
    }
    engine::utf8::append(out, c);
}

}  // namespace zandrel_map_data::detail

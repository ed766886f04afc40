// Console escaping of untrusted text and the game's console line.
#include "engine/core/console.hpp"

#include <fmt/format.h>

#include "engine/core/utf8.hpp"

namespace engine {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0; C1 controls are as dangerous to a terminal as C0
// ones, so they count as invalid too.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
    const auto d = engine::utf8::decode(text, i);
    // A C1 control decodes without error: the bytes C2 9B give U+009B. Returning 0 makes the
    // caller escape byte by byte, so the text shows as \xc2\x9b.
    if (!d || (d->code_point >= 0x80 && d->code_point <= 0x9F)) return 0;
    return d->length;
}

constexpr std::string_view kSpanNameStyle = "\x1b[1m";   // bold
constexpr std::string_view kFieldNameStyle = "\x1b[3m";  // italic
constexpr std::string_view kResetStyle = "\x1b[0m";

// The style codes go in around the escaped name. Passed through escape_for_console with it, their
// ESC bytes would come out as visible \x1b text.
void append_name(std::string& out, std::string_view name, std::string_view style, bool colour) {
    if (colour) out += style;
    out += escape_for_console(name);
    if (colour) out += kResetStyle;
}

void append_field(std::string& out, const log::Field& field, bool colour) {
    append_name(out, field.name, kFieldNameStyle, colour);
    out += '=';
    out += escape_for_console(field.value);
}

}  // namespace

std::string escape_for_console(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Doubling the backslash keeps the result unambiguous: a newline byte becomes \x0a, while
        // the four typed characters \x0a become \\x0a.
        if (b == '\\') {
            out += "\\\\";
            ++i;
        } else if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            ++i;
        } else if (const std::size_t n = b >= 0x80 ? utf8_sequence(text, i) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // Just one byte is consumed, so the scan resumes at the next one and valid text after
            // a broken sequence is kept.
            out += fmt::format("\\x{:02x}", b);
            ++i;
        }
    }
    return out;
}

bool console_colour_wanted(const std::optional<std::string>& no_color) {
    // Colour goes off only for a non-empty value that is valid UTF-8: "1" turns it off, while
    // unset, "" and the lone byte FF leave it on.
    return !no_color || no_color->empty() || !utf8::is_valid(*no_color);
}

std::string console_line(const log::Record& record, bool colour) {
    std::string line;
    for (const log::SpanRecord& span : record.spans) {
        append_name(line, span.name, kSpanNameStyle, colour);
        if (!span.fields.empty()) {
            line += '{';
            for (std::size_t i = 0; i < span.fields.size(); ++i) {
                if (i > 0) line += ' ';
                append_field(line, span.fields[i], colour);
            }
            line += '}';
        }
        line += ": ";
    }
    line += escape_for_console(record.message);
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        // The blank separates a field from what precedes it. With an empty message the first field
        // gets none, since the line is then empty or already ends in the ": " of a span.
        if (i > 0 || !record.message.empty()) line += ' ';
        append_field(line, record.fields[i], colour);
    }
    // This is the only raw newline in the line, because names, values and the message all pass
    // through the escaping.
    line += '\n';
    return line;
}

}  // namespace engine

// Escaping of texts for diagnostic forms and of invalid UTF-8 in messages.
#include "engine/core/debug_text.hpp"

#include <fmt/format.h>
#include <cstdint>

#include "engine/core/utf8.hpp"

namespace engine {
namespace {

void append_byte_escape(std::string& out, unsigned char byte) { out += fmt::format("\\x{:02x}", byte); }

// Control characters and malformed UTF-8 always; quotes and backslashes only inside a quoted form.
std::string escape(std::string_view text, bool quotes_and_backslashes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Tested before the switch so that a backslash from the text is doubled, while the
        // backslashes that the escapes below add are written straight to the output and stay
        // single.
        if (quotes_and_backslashes && (byte == '"' || byte == '\\')) {
            out += '\\';
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        switch (byte) {
            case '\n':
                out += "\\n";
                ++i;
                continue;
            case '\r':
                out += "\\r";
                ++i;
                continue;
            case '\t':
                out += "\\t";
                ++i;
                continue;
            // A string_view can hold NUL bytes in its middle; the loop runs by size, so they are
            // reached and shown.
            case '\0':
                out += "\\0";
                ++i;
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        const auto decoded = utf8::decode(text, i);
        // Only the failing byte is escaped and skipped. A euro sign cut to E2 82 gives \xe2, then
        // 82 fails as a lead byte and gives \x82.
        if (!decoded) {
            append_byte_escape(out, byte);
            ++i;
        } else if (decoded->code_point <= 0x9f) {
            // U+0080..U+009F, the C1 controls.
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(decoded->code_point));
            i += decoded->length;
        } else {
            out.append(text.substr(i, decoded->length));
            i += decoded->length;
        }
    }
    return out;
}

}  // namespace

std::string debug_escaped(std::string_view text) { return escape(text, true); }

// Goes further than escape_invalid_utf8, which leaves control characters as they are.
std::string escape_control_characters(std::string_view text) { return escape(text, false); }

// The limit counts characters, not bytes, and the result is not escaped here: control characters
// and stray bytes within the limit come through unchanged.
std::string shown_value(std::string_view text, std::size_t limit) {
    std::size_t at = 0;
    for (std::size_t characters = 0; characters < limit && at < text.size(); ++characters) {
        const auto decoded = utf8::decode(text, at);
        // A byte that does not decode counts as one character, which also guarantees that the loop
        // advances.
        at += decoded ? decoded->length : 1;
    }
    // Text of exactly the limit comes back whole. With a limit of 200, 300 two-byte characters
    // stop at byte 400 and the suffix gives the full size, 600 bytes.
    if (at >= text.size()) return std::string(text);
    return fmt::format("{}… ({} bytes)", text.substr(0, at), text.size());
}

std::string debug_quoted(std::string_view text) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "\"" + string + "\"".
    std::string out;
    // The two extra bytes are for the quotes. Escapes can still make the string grow beyond this.
    out.reserve(text.size() + 2);
    out += '"';
    out += debug_escaped(text);
    out += '"';
    return out;
}

std::string escape_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // ASCII is copied as it is, including newlines, quotes and backslashes, so a caller that
        // needs a single line must escape further.
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
        } else if (const auto decoded = utf8::decode(text, i)) {
            out.append(text.substr(i, decoded->length));
            i += decoded->length;
        } else {
            append_byte_escape(out, byte);
            ++i;
        }
    }
    return out;
}

}  // namespace engine

// Console escaping of untrusted text.
#include "engine/net/console.hpp"

#include <fmt/format.h>

namespace engine::net {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF)
        length = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        length = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        length = 4, cp = b & 0x07;
    else
        return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    // C1 controls are as dangerous to a terminal as C0 ones.
    if (cp >= 0x80 && cp <= 0x9F) return 0;
    return length;
}

}  // namespace

std::string escape_for_console(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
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
            out += fmt::format("\\x{:02x}", b);
            ++i;
        }
    }
    return out;
}

}  // namespace engine::net

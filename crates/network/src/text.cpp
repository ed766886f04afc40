// UTF-8 decoding just far enough for validation, trimming and counting.
#include "text.hpp"

#include <cstdint>

namespace zandrel_network::text {
namespace {

// Decodes the code point at text[i]; returns its length, or 0 when the bytes are not valid UTF-8.
std::size_t decode(std::string_view text, std::size_t i, std::uint32_t& cp) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = at(i);
    std::size_t length;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return length;
}

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::uint32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = decode(text, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    std::uint32_t cp;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = decode(text, begin, cp);
        if (n == 0 || !is_white_space(cp)) break;
        begin += n;
    }
    std::size_t end = begin;
    std::size_t content_end = begin;
    while (end < text.size()) {
        const std::size_t n = decode(text, end, cp);
        if (n == 0) {
            // Invalid bytes are content, never white space.
            content_end = ++end;
            continue;
        }
        end += n;
        if (!is_white_space(cp)) content_end = end;
    }
    return text.substr(begin, content_end - begin);
}

std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    std::uint32_t cp;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const std::size_t n = decode(text, i, cp);
        i += n == 0 ? 1 : n;
    }
    return count;
}

}  // namespace zandrel_network::text

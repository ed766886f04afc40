// Strict UTF-8 decoding, encoding and white-space trimming.
#include "engine/core/utf8.hpp"

#include <cstdint>

namespace engine::utf8 {

std::optional<Decoded> decode(std::string_view text, std::size_t at) {
    // The end of the text gives the same empty result as a malformed sequence, which is what ends
    // the first loop of trim.
    if (at >= text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    // Bounds of the second byte, which rule out overlong forms, surrogates and values above U+10FFFF.
    std::uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 are left out as lead bytes: with two bytes they could only encode values below
    // 0x80, which have a one-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
        // E0 followed by a byte below A0 would encode a value under U+0800, which fits in two
        // bytes.
        if (lead == 0xE0) low = 0xA0;
        // ED A0 would start the surrogates at U+D800, so 9F is the highest second byte.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        // F4 8F reaches up to U+10FFFF; F4 90 would go past it.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return std::nullopt;
    }
    // Has to precede the reads of the following bytes, which do no bounds check of their own.
    if (text.size() - at < length) return std::nullopt;
    if (byte(1) < low || byte(1) > high) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return std::nullopt;
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC, the euro sign.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return Decoded{value, length};
}

bool is_valid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // ASCII runs are the common case; they need no decoding.
        if (static_cast<std::uint8_t>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto d = decode(text, i);
        if (!d) return false;
        i += d->length;
    }
    return true;
}

// Expects a valid code point, as surrogates and values above U+10FFFF are not checked. U+00E9
// becomes C3 A9: 0xC0 | 0x03, then 0x80 | 0x29.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_white_space(char32_t c) {
    // These are the characters with the Unicode White_Space property. The zero-width space U+200B
    // is not among them, so trim keeps it.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (const auto d = decode(text, begin)) {
        if (!is_white_space(d->code_point)) break;
        begin += d->length;
    }
    // Walk forward from there so that every byte belongs to exactly one character (an invalid byte is one).
    std::size_t end = begin;
    // Marks the end of the last character that is not white space. For "  a b  " begin is 2 and
    // content_end stops at 5: the inner blank is kept because b follows it.
    std::size_t content_end = begin;
    while (end < text.size()) {
        const auto d = decode(text, end);
        end += d ? d->length : 1;
        if (!d || !is_white_space(d->code_point)) content_end = end;
    }
    // Text of white space only gives an empty view. The result points into the caller's text and
    // must not outlive it.
    return text.substr(begin, content_end - begin);
}

}  // namespace engine::utf8

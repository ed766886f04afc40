// Reads the test-mode switch from the environment: trimmed of Unicode white space, case-insensitive.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "zandrel_subzandrel/map.hpp"

namespace zandrel_subzandrel::map {

namespace {

// Decodes one UTF-8 scalar value at the front of `text`; absent for malformed, overlong or surrogate
// sequences. On success `length` receives its byte count.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    char32_t value;
    char32_t min_value;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, min_value = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, min_value = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, min_value = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < min_value || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::optional<bool> test_mode_from_env() {
    const char* raw = std::getenv("ZANDREL_TEST_MODE");
    if (raw == nullptr) return std::nullopt;
    std::u32string scalars;
    for (std::string_view rest(raw); !rest.empty();) {
        std::size_t length = 0;
        const auto scalar = decode_utf8(rest, length);
        if (!scalar) return std::nullopt;
        scalars.push_back(*scalar);
        rest.remove_prefix(length);
    }
    std::size_t begin = 0;
    std::size_t end = scalars.size();
    while (begin < end && is_white_space(scalars[begin])) ++begin;
    while (end > begin && is_white_space(scalars[end - 1])) --end;
    // Only ASCII letters and digits can spell an accepted word, and no non-ASCII letter lower-cases
    // into one of those words' letters, so anything non-ASCII is simply no match.
    std::string word;
    for (std::size_t i = begin; i < end; ++i) {
        const char32_t c = scalars[i];
        if (c >= 0x80) return std::nullopt;
        word.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    if (word == "true" || word == "1") return true;
    if (word == "false" || word == "0") return false;
    return std::nullopt;
}

}  // namespace zandrel_subzandrel::map

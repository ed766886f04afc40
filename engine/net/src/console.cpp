// Console escaping of untrusted text.
#include "engine/net/console.hpp"

#include <fmt/format.h>

#include "engine/core/utf8.hpp"

namespace engine::net {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0; C1 controls are as dangerous to a terminal as C0
// ones, so they count as invalid too.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
    const auto d = engine::utf8::decode(text, i);
    if (!d || (d->code_point >= 0x80 && d->code_point <= 0x9F)) return 0;
    return d->length;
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

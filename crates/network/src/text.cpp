// The settings readers count characters of texts that may not be valid UTF-8.
#include "text.hpp"

#include "engine/core/utf8.hpp"

namespace zandrel_network::text {

std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto d = engine::utf8::decode(text, i);
        i += d ? d->length : 1;  // an invalid byte counts as one character
    }
    return count;
}

}  // namespace zandrel_network::text

// The connection key: reading it from hex, comparing it in constant time, wiping it.
#include "engine/net/netcode_key.hpp"

#include <sodium.h>

#include "engine/core/utf8.hpp"

namespace engine::net {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Code points of the text; a byte that does not start a valid sequence counts as one.
std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto d = engine::utf8::decode(text, i);
        i += d ? d->length : 1;
    }
    return count;
}

}  // namespace

NetcodeKey::~NetcodeKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

bool operator==(const NetcodeKey& a, const NetcodeKey& b) {
    return sodium_memcmp(a.bytes_.data(), b.bytes_.data(), NetcodeKey::size) == 0;
}

engine::Result<NetcodeKey, KeyTextError> NetcodeKey::from_hex(std::string_view raw) {
    const std::string_view trimmed = engine::utf8::trim(raw);
    const std::size_t characters = count_characters(trimmed);
    if (trimmed.size() != 2 * size)
        return engine::Err(KeyTextError{KeyTextError::Kind::WrongLength, characters});
    std::array<std::uint8_t, size> bytes{};
    for (std::size_t i = 0; i < size; ++i) {
        const int high = hex_digit(trimmed[2 * i]);
        const int low = hex_digit(trimmed[2 * i + 1]);
        if (high < 0 || low < 0) {
            sodium_memzero(bytes.data(), bytes.size());
            return engine::Err(KeyTextError{KeyTextError::Kind::NotHex, characters});
        }
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    NetcodeKey key(bytes);
    sodium_memzero(bytes.data(), bytes.size());
    return key;
}

}  // namespace engine::net

// Fuzzes the connect-token readers: the plain private data and the sealed token, plus a round trip of
// whatever plain data reads back, in plain and sealed form.
#include <cstddef>
#include <cstdint>

#include "engine/net/netcode.hpp"

namespace nc = engine::net::netcode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::net::ByteSpan raw(data, size);
    const engine::net::NetcodeKey key(nc::Key{});
    nc::TokenNonce nonce{};
    auto token = nc::read_private_token(raw);
    if (token) {
        const engine::net::Bytes again = nc::write_private_token(*token);
        auto back = nc::read_private_token(again);
        if (!back || !(*back == *token)) __builtin_trap();
        // Whatever reads also seals and opens unchanged.
        auto opened =
            nc::decrypt_private_token(nc::encrypt_private_token(*token, 1, 2, nonce, key), 1, 2, nonce, key);
        if (!opened || !(*opened == *token)) __builtin_trap();
    }
    (void)nc::decrypt_private_token(raw, 1, 2, nonce, key);
    if (size >= nc::private_token_bytes)
        (void)nc::decrypt_private_token(raw.subspan(0, nc::private_token_bytes), 1, 2, nonce, key);
    return 0;
}

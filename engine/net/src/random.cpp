// Secure random bytes and the one-time libsodium start-up.
#include "engine/net/random.hpp"

#include <sodium.h>

namespace engine::net {

bool crypto_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

void SecureRandom::fill(std::span<std::uint8_t> out) {
    crypto_ready();
    randombytes_buf(out.data(), out.size());
}

SecureRandom& secure_random() {
    static SecureRandom source;
    return source;
}

}  // namespace engine::net

// Where the layer's random bytes come from (token nonces and keys): the system's secure source in play,
// a replaceable source in tests that pin bytes.
#pragma once

#include <cstdint>
#include <span>

namespace engine::net {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual void fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's secure random source (through libsodium).
class SecureRandom final : public RandomSource {
  public:
    void fill(std::span<std::uint8_t> out) override;
};

SecureRandom& secure_random();

// Starts libsodium once; false when the library cannot be used (then nothing secure can be built).
bool crypto_ready();

}  // namespace engine::net

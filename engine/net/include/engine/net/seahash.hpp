// SeaHash, the 64-bit hash behind the protocol check's registry digests.
#pragma once

#include <cstdint>

#include "engine/net/bytes.hpp"

namespace engine::net {

// Incremental SeaHash: feeding bytes in pieces gives the same digest as feeding them at once.
class SeaHasher {
  public:
    void update(ByteSpan bytes);
    std::uint64_t finish() const;

  private:
    void push(std::uint64_t word);
    std::uint64_t lanes_[4] = {0x16f11fe89b0d677cULL, 0xb480a793d8e6c86cULL, 0x6fe2e5aaf078ebc9ULL,
                               0x14f994a4c5259381ULL};
    std::uint8_t tail_[8] = {};
    std::size_t tail_len_ = 0;
    std::uint64_t total_ = 0;
};

std::uint64_t seahash(ByteSpan bytes);

}  // namespace engine::net

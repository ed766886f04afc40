// SeaHash: four lanes of 64-bit words, each diffused in turn, folded with the length at the end.
#include "engine/net/seahash.hpp"

namespace engine::net {
namespace {

// Hashes bytes as they arrive: update() gathers them into eight-byte words, push() mixes each word
// into the oldest lane and rotates the lanes, and finish() folds the lanes with the byte count.
// How the input is split between update() calls does not change the result.
std::uint64_t diffuse(std::uint64_t x) {
    x *= 0x6eed0e9da4d94a4fULL;
    const std::uint64_t a = x >> 32;
    // The top four bits choose the extra shift, so it stays between 0 and 15.
    const std::uint64_t b = x >> 60;
    x ^= a >> b;
    x *= 0x6eed0e9da4d94a4fULL;
    return x;
}

std::uint64_t little_endian(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    // Starts at the highest index, so bytes 01 02 give 0x0201 and a short tail has zeros above it.
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

}  // namespace

void SeaHasher::push(std::uint64_t word) {
    const std::uint64_t a = diffuse(lanes_[0] ^ word);
    lanes_[0] = lanes_[1];
    lanes_[1] = lanes_[2];
    lanes_[2] = lanes_[3];
    lanes_[3] = a;
}

void SeaHasher::update(ByteSpan bytes) {
    total_ += bytes.size();
    for (std::uint8_t b : bytes) {
        tail_[tail_len_++] = b;
        if (tail_len_ == 8) {
            push(little_endian(tail_, 8));
            tail_len_ = 0;
        }
    }
}

std::uint64_t SeaHasher::finish() const {
    // The partial tail is pushed into a copy, so the hasher itself can take more bytes afterwards.
    SeaHasher copy = *this;
    if (copy.tail_len_ > 0) copy.push(little_endian(copy.tail_, copy.tail_len_));
    return diffuse(copy.lanes_[0] ^ copy.lanes_[1] ^ copy.lanes_[2] ^ copy.lanes_[3] ^ copy.total_);
}

std::uint64_t seahash(ByteSpan bytes) {
    SeaHasher h;
    h.update(bytes);
    return h.finish();
}

}  // namespace engine::net

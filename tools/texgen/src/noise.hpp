// The generator's own random numbers and tileable noise, so the pictures do not depend on how a standard
// library implements its distributions.
#pragma once

#include <cstdint>
#include <vector>

namespace texgen {

// SplitMix64: small, fast, and the same everywhere.
class Prng {
  public:
    explicit Prng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1) with 24 bits.
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    // [lo, hi)
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    // 0 … n − 1 (n > 0); the slight bias of a 64-bit modulo does not matter here.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

  private:
    std::uint64_t state_;
};

// Value noise on a lattice of `cells` × `cells` random values that wraps at the picture's edges, sampled
// with a smooth step between lattice points; values in −1 … 1.
class PeriodicNoise {
  public:
    PeriodicNoise(std::uint32_t cells, std::uint64_t seed);
    // (u, v) in 0 … 1 covers the whole period once.
    float at(float u, float v) const;

  private:
    std::uint32_t cells_;
    std::vector<float> lattice_;
};

// Octaves of periodic noise, each with twice the cells and `gain` times the amplitude of the one before;
// normalised so the sum stays within −1 … 1.
class PeriodicFractal {
  public:
    PeriodicFractal(std::uint32_t base_cells, std::uint32_t octaves, float gain, std::uint64_t seed);
    float at(float u, float v) const;

  private:
    std::vector<PeriodicNoise> octaves_;
    std::vector<float> weights_;
};

// A field of width × height values of a fractal, one per texel centre.
std::vector<float> sample_field(const PeriodicFractal& f, std::uint32_t width, std::uint32_t height);

}  // namespace texgen

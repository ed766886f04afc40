// Tileable value noise for the generator.
#include "noise.hpp"

#include <cmath>

namespace texgen {

// Makes seeded noise that repeats without a seam: a square lattice of random values is filled
// once, then blended between its four nearest points, with indices wrapping at the edges. The
// fractal sums such lattices at doubling resolution, and sample_field reads it once per texel, row
// by row. The lattice takes its values from the generator in index order, so changing that order
// changes the pictures.
PeriodicNoise::PeriodicNoise(std::uint32_t cells, std::uint64_t seed)
    : cells_(cells), lattice_(std::size_t{cells} * cells) {
    Prng prng(seed);
    for (float& v : lattice_) v = prng.unit() * 2.0f - 1.0f;
}

float PeriodicNoise::at(float u, float v) const {
    const float x = u * static_cast<float>(cells_);
    const float y = v * static_cast<float>(cells_);
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const float tx = x - fx;
    const float ty = y - fy;
    // With 5 cells, x = 4.3 lies between columns 4 and 0, since 5 wraps to 0. The remainder of a
    // negative index is negative, so cells_ is added: -1 becomes 4.
    const auto wrap = [this](float c) {
        const auto i = static_cast<std::int64_t>(c) % static_cast<std::int64_t>(cells_);
        return static_cast<std::uint32_t>(i < 0 ? i + cells_ : i);
    };
    const std::uint32_t x0 = wrap(fx), x1 = wrap(fx + 1.0f);
    const std::uint32_t y0 = wrap(fy), y1 = wrap(fy + 1.0f);
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);
    const auto l = [this](std::uint32_t i, std::uint32_t j) { return lattice_[std::size_t{j} * cells_ + i]; };
    const float top = l(x0, y0) + (l(x1, y0) - l(x0, y0)) * sx;
    const float bottom = l(x0, y1) + (l(x1, y1) - l(x0, y1)) * sx;
    return top + (bottom - top) * sy;
}

PeriodicFractal::PeriodicFractal(std::uint32_t base_cells, std::uint32_t octaves, float gain,
                                 std::uint64_t seed) {
    float amplitude = 1.0f;
    float total = 0.0f;
    for (std::uint32_t i = 0; i < octaves; ++i) {
        // Multiplying the seed keeps neighbouring seeds apart: with a plain seed + i, octave 1 of
        // one fractal would get the seed of octave 0 of the next.
        octaves_.emplace_back(base_cells << i, seed * 0x100000001B3ull + i);
        weights_.push_back(amplitude);
        total += amplitude;
        amplitude *= gain;
    }
    // Two octaves at gain 0.5 weigh 1 and 0.5, which become 2/3 and 1/3.
    for (float& w : weights_) w /= total;
}

float PeriodicFractal::at(float u, float v) const {
    float sum = 0.0f;
    for (std::size_t i = 0; i < octaves_.size(); ++i) sum += weights_[i] * octaves_[i].at(u, v);
    return sum;
}

std::vector<float> sample_field(const PeriodicFractal& f, std::uint32_t width, std::uint32_t height) {
    std::vector<float> out(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            out[std::size_t{y} * width + x] =
                f.at((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                     (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
    return out;
}

}  // namespace texgen

// The opaque pictures: the paper grain, the brown dirt and the green wash under the grass.
#include <algorithm>
#include <array>
#include <cmath>

#include "noise.hpp"
#include "surfaces.hpp"

namespace texgen {
namespace {

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Per-texel RGB in 0 … 255 as floats, so the mean can be set before rounding.
using Planes = std::array<std::vector<float>, 3>;

// Shifts each channel so its mean is the target's; the clamp to bytes afterwards moves it by far less
// than a unit for these pictures.
void match_mean(Planes& planes, const std::array<float, 3>& target) {
    for (std::size_t c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (float v : planes[c]) sum += v;
        const auto shift = static_cast<float>(target[c] - sum / static_cast<double>(planes[c].size()));
        for (float& v : planes[c]) v += shift;
    }
}

Raster opaque(std::uint32_t side, const Planes& planes, const std::array<float, 3>& lo,
              const std::array<float, 3>& hi) {
    Raster r(side, side, 4);
    for (std::size_t i = 0; i < std::size_t{side} * side; ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            r.texels[i * 4 + c] = to_byte(std::clamp(planes[c][i], lo[c], hi[c]));
        r.texels[i * 4 + 3] = 255;
    }
    return r;
}

}  // namespace

Raster paper() {
    const std::uint32_t n = kPaperSide;
    // Soft clouds of fibre density with a fine grain over them.
    const std::vector<float> clouds = sample_field(PeriodicFractal(6, 7, 0.62f, 0x9a9e7), n, n);
    const std::vector<float> fibres = sample_field(PeriodicFractal(209, 2, 0.5f, 0xf1b7e), n, n);
    Prng grain(0x5eed9a9e7ull);
    Raster r(n, n, 3);
    for (std::size_t i = 0; i < std::size_t{n} * n; ++i) {
        const float g = grain.unit() * 2.0f - 1.0f;
        const float v = std::clamp(248.6f + 13.0f * clouds[i] + 6.0f * fibres[i] + 2.5f * g, 218.0f, 255.0f);
        // A trace warmer in red than in blue, as paper is; still neutral to the eye.
        r.texels[i * 3 + 0] = to_byte(v);
        r.texels[i * 3 + 1] = to_byte(v - 0.3f);
        r.texels[i * 3 + 2] = to_byte(v - 0.8f);
    }
    return r;
}

Raster dirt() {
    const std::uint32_t n = kGroundSide;
    // Five tiles per period: 5 cells is one lump per tile, the finer octaves crumbs and grit.
    const std::vector<float> lumps = sample_field(PeriodicFractal(5, 7, 0.6f, 0xd127), n, n);
    const std::vector<float> hue = sample_field(PeriodicFractal(10, 3, 0.5f, 0xd128), n, n);
    Prng grit(0xd1270001ull);
    Planes planes;
    for (auto& p : planes) p.resize(std::size_t{n} * n);
    for (std::size_t i = 0; i < std::size_t{n} * n; ++i) {
        const float light = 1.0f + 0.55f * lumps[i] + 0.06f * (grit.unit() * 2.0f - 1.0f);
        const float warm = 1.0f + 0.12f * hue[i];
        planes[0][i] = 197.0f * light * warm;
        planes[1][i] = 159.0f * light;
        planes[2][i] = 101.0f * light / warm;
    }
    match_mean(planes, {197.0f, 159.0f, 101.0f});
    return opaque(n, planes, {0, 0, 0}, {255, 255, 255});
}

Raster wash() {
    const std::uint32_t n = kGroundSide;
    const std::vector<float> tone = sample_field(PeriodicFractal(5, 6, 0.6f, 0x3a54), n, n);
    const std::vector<float> tint = sample_field(PeriodicFractal(5, 4, 0.5f, 0x3a55), n, n);
    Planes planes;
    for (auto& p : planes) p.resize(std::size_t{n} * n);
    // The tone swings each channel across most of its allowed band; the tint shifts red against blue.
    for (std::size_t i = 0; i < std::size_t{n} * n; ++i) {
        const float t = std::clamp(tone[i] * 2.2f, -1.0f, 1.0f);
        const float h = std::clamp(tint[i] * 2.0f, -1.0f, 1.0f);
        planes[0][i] = 59.0f + 8.0f * t + 2.0f * h;
        planes[1][i] = 117.0f + 17.0f * t;
        planes[2][i] = 49.0f + 6.5f * t - 1.5f * h;
    }
    match_mean(planes, {59.0f, 117.0f, 49.0f});
    return opaque(n, planes, {48, 95, 40}, {69, 136, 57});
}

}  // namespace texgen

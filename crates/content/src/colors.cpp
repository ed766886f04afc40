// Name colours. Every step is integer or single-precision arithmetic so that each machine gets the
// same bytes; the f32 rounding of shade is part of the result (see shade below).
#include "zandrel_content/colors.hpp"

#include <cmath>

#include "engine/core/numeric.hpp"

namespace zandrel_content::colors {
namespace {

std::uint32_t fnv1a_32(std::string_view text) {
    std::uint32_t hash = 0x811C9DC5u;
    for (const char c : text) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x01000193u;
    }
    return hash;
}

// Factors of the component pattern; positive lightens, negative darkens.
constexpr std::array<float, 7> kShadeFactors = {0.0f, 0.35f, -0.35f, 0.6f, -0.6f, 0.18f, -0.18f};

std::uint8_t shade_channel(std::uint8_t channel, float factor) {
    const float c = static_cast<float>(channel);
    float value;
    // Each intermediate is a float on purpose: 10 × 0.35f is exactly 3.5f, so 245 lightens to 249,
    // where double arithmetic would give 248.
    if (factor >= 0.0f) {
        const float towards_white = (255.0f - c) * factor;
        value = c + towards_white;
    } else {
        const float scale = factor + 1.0f;  // a NaN factor lands here and yields 0 below
        value = c * scale;
    }
    const float rounded = engine::round_half_away_from_zero(value);
    if (std::isnan(rounded)) return 0;
    if (rounded <= 0.0f) return 0;
    if (rounded >= 255.0f) return 255;
    return static_cast<std::uint8_t>(rounded);
}

}  // namespace

Rgb hashed_rgb(std::string_view name, std::uint8_t lo, std::uint8_t hi) {
    const std::uint32_t hash = fnv1a_32(name);
    const std::uint32_t span = static_cast<std::uint32_t>(hi) - lo;
    const auto channel = [&](unsigned shift) {
        return static_cast<std::uint8_t>(lo + ((hash >> shift) & 0xFFu) * span / 255u);
    };
    return Rgb{channel(0), channel(8), channel(16)};
}

Rgb object_rgb(std::string_view name) {
    if (name == "tree") return Rgb{30, 78, 40};
    return hashed_rgb(name, 150, 255);
}

Rgb component_rgb(std::string_view name, std::uint64_t index) {
    return shade(object_rgb(name), kShadeFactors[index % kShadeFactors.size()]);
}

Rgb shade(Rgb colour, float factor) {
    return Rgb{shade_channel(colour.r, factor), shade_channel(colour.g, factor),
               shade_channel(colour.b, factor)};
}

}  // namespace zandrel_content::colors

// CPU images: RGBA8 texels in sRGB or linear encoding, mip levels top row first, a sampler, and whether the
// image is a render target. PNGs decode from memory as 8-bit RGBA.
#pragma once

#include "engine/core/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

enum class ImageEncoding : std::uint8_t { Srgb, Linear };
enum class AddressMode : std::uint8_t { Repeat, ClampToEdge };
enum class FilterMode : std::uint8_t { Linear, Nearest };

struct ImageSampler {
    AddressMode address = AddressMode::ClampToEdge;
    FilterMode filter = FilterMode::Linear;
    float lod_min = 0.0f;
    float lod_max = 32.0f;
    friend bool operator==(const ImageSampler&, const ImageSampler&) = default;
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ImageEncoding encoding = ImageEncoding::Srgb;
    // Level 0 first, each width × height × 4 bytes of its level, top row first. A render target may have
    // none.
    std::vector<std::vector<std::uint8_t>> levels;
    ImageSampler sampler;
    bool render_target = false;

    // A solid image of one level.
    static Image filled(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b, std::uint8_t a, ImageEncoding encoding = ImageEncoding::Srgb);
    // An empty image to draw into (a camera's target).
    static Image target(std::uint32_t width, std::uint32_t height);
    // Sizes of every level fit the image; the error is one line.
    Result<void, std::string> validate() const;
};

// Largest side accepted from outside data.
inline constexpr std::uint32_t kMaxImageSide = 16384;

// Decodes a PNG (any bit depth or colour type) to 8-bit RGBA, one level.
Result<Image, std::string> decode_png(std::span<const std::uint8_t> bytes, ImageEncoding encoding);
// Encodes RGBA8 rows (top row first) as a PNG.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> rgba);

}  // namespace engine

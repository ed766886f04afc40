// What the texture generator's pictures are made of: rasters, the ground's repeat and drawn blades. The
// pictures themselves (surfaces.hpp, blades.hpp) are deterministic: the same bytes on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace texgen {

// 8-bit texels, top row first, `channels` per texel (3: RGB, 4: RGBA).
struct Raster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 4;
    std::vector<std::uint8_t> texels;

    Raster() = default;
    Raster(std::uint32_t w, std::uint32_t h, std::uint32_t c)
        : width(w), height(h), channels(c), texels(std::size_t{w} * h * c, 0) {}
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        return &texels[(std::size_t{y} * width + x) * channels];
    }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return &texels[(std::size_t{y} * width + x) * channels];
    }
};

// The ground textures repeat every five tiles of 160 texels.
inline constexpr std::uint32_t kGroundSide = 800;
inline constexpr std::uint32_t kTexelsPerTile = 160;
inline constexpr std::uint32_t kPaperSide = 1254;

// One drawn blade, as the textures hold it.
struct Blade {
    float root_x = 0.0f, root_y = 0.0f;  // texels
    float length = 0.0f;                 // texels
    float rank = 0.0f;                   // 0 … 1: the density above which it shows
};

// A family of blades: their colour (straight RGB, coverage in alpha) and their data (rank × coverage,
// height along the blade × coverage, 0, coverage).
struct BladeTextures {
    Raster colour;
    Raster data;
    std::vector<Blade> blades;
};

struct NamedTexture {
    std::string file;
    Raster raster;
};

}  // namespace texgen

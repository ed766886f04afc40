// PNG bytes of a raster through stb_image_write: colour type 2 or 6, not interlaced, no colour-space chunks.
#pragma once

#include <cstdint>
#include <vector>

#include "texgen.hpp"

namespace texgen {

std::vector<std::uint8_t> encode_png(const Raster& raster);

}  // namespace texgen

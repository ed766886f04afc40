// PNG encoding for the generator's output files.
#include "png.hpp"

#include <stb/stb_image_write.h>

namespace texgen {
namespace {

// stb_image_write hands over the encoded bytes through this callback, which appends them to the
// vector passed as context. Rows are packed without padding, so the stride is w * c. A failed
// encode returns an empty vector.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Raster& raster) {
    std::vector<std::uint8_t> out;
    const int w = static_cast<int>(raster.width);
    const int c = static_cast<int>(raster.channels);
    if (stbi_write_png_to_func(append, &out, w, static_cast<int>(raster.height), c, raster.texels.data(),
                               w * c) == 0)
        out.clear();
    return out;
}

}  // namespace texgen

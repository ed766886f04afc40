// Images: solid fills, render targets, level checks and PNG decoding/encoding through stb.
#include "engine/render/image.hpp"

#include <fmt/format.h>

#include <climits>

// Private copies of the decoder and encoder (static linkage), so no other user of stb can clash with them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// Has to stand before the include, where stb picks it up: a PNG with a longer side is refused by
// the decoder itself, whatever kMaxImageSide allows.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine {

// Gives one level of four bytes per texel and does not check the size; a zero side yields an empty
// level, which validate() then refuses.
Image Image::filled(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a, ImageEncoding encoding) {
    Image image;
    image.width = width;
    image.height = height;
    image.encoding = encoding;
    // Widening the first factor makes the whole product std::size_t; in 32 bits 65536 × 65536
    // would wrap to 0.
    std::vector<std::uint8_t> texels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = r;
        texels[i + 1] = g;
        texels[i + 2] = b;
        texels[i + 3] = a;
    }
    image.levels.push_back(std::move(texels));
    return image;
}

// Leaves the levels empty, as there are no texels to start from; validate() accepts that only
// because render_target is set.
Image Image::target(std::uint32_t width, std::uint32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    image.render_target = true;
    return image;
}

// Walks the levels from the full size down, halving as it goes, and reports the first one whose
// byte count is off. A 4 × 2 image takes levels of 32, 8 and 4 bytes. The chain may stop early,
// but nothing may follow the 1 × 1 level.
Result<void, std::string> Image::validate() const {
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return Err(fmt::format("image size {} × {} is outside 1 … {}", width, height, kMaxImageSide));
    if (levels.empty() && !render_target) return Err(std::string("image has no levels"));
    std::uint32_t w = width, h = height;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::size_t want = std::size_t{w} * h * 4;
        if (levels[i].size() != want)
            return Err(
                fmt::format("level {} holds {} bytes, {} × {} needs {}", i, levels[i].size(), w, h, want));
        if (w == 1 && h == 1 && i + 1 < levels.size())
            return Err(fmt::format("more levels than a full chain"));
        // Halves round down and stay at 1, so 5 × 1 goes to 2 × 1 and then 1 × 1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return {};
}

Result<Image, std::string> decode_png(std::span<const std::uint8_t> bytes, ImageEncoding encoding) {
    // stb takes the length as an int, so this has to come before the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Err(std::string("PNG too large"));
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Reads the header only, so that an image of a refused size costs no pixel memory.
    if (stbi_info_from_memory(data, length, &w, &h, &channels) == 0)
        return Err(fmt::format("not a PNG: {}", stbi_failure_reason()));
    if (w <= 0 || h <= 0 || w > static_cast<int>(kMaxImageSide) || h > static_cast<int>(kMaxImageSide))
        return Err(fmt::format("PNG size {} × {} is outside 1 … {}", w, h, kMaxImageSide));
    // The final 4 asks for RGBA whatever the file stores; channels receives the file's own count
    // and is not used.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (pixels == nullptr) return Err(fmt::format("PNG does not decode: {}", stbi_failure_reason()));
    Image image;
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    image.encoding = encoding;
    image.levels.emplace_back(pixels, pixels + std::size_t{image.width} * image.height * 4);
    // The level holds its own copy by now, and the decoder's buffer has to go back through stb.
    stbi_image_free(pixels);
    return image;
}

// Returns an empty vector for a zero side or too few texel bytes, so callers test for emptiness.
// Bytes beyond width × height × 4 are ignored.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> out;
    if (width == 0 || height == 0 || rgba.size() < std::size_t{width} * height * 4) return out;
    // Captures nothing, so it converts to the plain function pointer stb wants; the output vector
    // travels through context. Appending keeps the result right however many pieces stb delivers.
    auto sink = [](void* context, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* p = static_cast<const std::uint8_t*>(data);
        v->insert(v->end(), p, p + size);
    };
    // The last argument is the distance between rows in bytes: rows are tightly packed, 4 bytes
    // per texel.
    stbi_write_png_to_func(sink, &out, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                           static_cast<int>(width * 4));
    return out;
}

}  // namespace engine

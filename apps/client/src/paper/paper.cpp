// The paper texture: decoding, the box-filtered mip chain and the paper materials.
#include "zandrel_client/paper/paper.hpp"

#include <utility>

#include "engine/core/fatal.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_client/textures/embedded_textures.hpp"

namespace zandrel_client::paper {

// Prepares the paper texture and the materials that show it. At plugin build the embedded PNG is
// decoded, given a repeating linear sampler, extended with its smaller mip levels and stored under
// a fixed handle. The materials refer to the texture by that handle alone, so they take no image
// argument, and nothing but the handle ties them to the stored image.
engine::ImageSampler paper_sampler() {
    engine::ImageSampler s;
    s.address = engine::AddressMode::Repeat;
    s.filter = engine::FilterMode::Linear;
    s.lod_min = 0.0f;
    s.lod_max = 32.0f;
    return s;
}

// Replaces the levels with a chain from the full image down to 1 by 1, each level averaged from
// the one before: 5 by 3 gives 2 by 1, then 1 by 1. An image with no levels, an empty base or a
// base that is not exactly four bytes per texel is returned unchanged. Levels beyond the first are
// discarded and computed anew.
engine::Image with_mip_chain(engine::Image image) {
    if (image.levels.empty()) return image;
    const std::vector<std::uint8_t>& base = image.levels.front();
    // Widening the first factor makes the whole product 64 bits wide on a 64-bit platform, so
    // large sides do not wrap it.
    if (base.empty() || base.size() != std::size_t{image.width} * image.height * 4) return image;

    std::vector<std::vector<std::uint8_t>> chain;
    chain.push_back(base);
    std::uint32_t w = image.width, h = image.height;
    // Runs until both sides are 1, so a long strip keeps halving its long side: 4 by 1, 2 by 1, 1
    // by 1.
    while (w >= 2 || h >= 2) {
        const std::uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        // Refers into the chain, and the push_back at the end of the round may move its elements;
        // it must not be used after that and is taken afresh each round.
        const std::vector<std::uint8_t>& src = chain.back();
        std::vector<std::uint8_t> next(std::size_t{nw} * nh * 4, 0);
        for (std::uint32_t y = 0; y < nh; ++y) {
            // A side of 1 reads its one row (or column) twice; an odd side drops its last one.
            const std::uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (std::uint32_t x = 0; x < nw; ++x) {
                const std::uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                const std::uint8_t* a = &src[(std::size_t{y0} * w + x0) * 4];
                const std::uint8_t* b = &src[(std::size_t{y0} * w + x1) * 4];
                const std::uint8_t* c = &src[(std::size_t{y1} * w + x0) * 4];
                const std::uint8_t* d = &src[(std::size_t{y1} * w + x1) * 4];
                std::uint8_t* out = &next[(std::size_t{y} * nw + x) * 4];
                // Four bytes add up to at most 1020, which fits 16 bits. The shift rounds down:
                // 10, 11, 11 and 11 sum to 43 and give 10.
                for (int ch = 0; ch < 4; ++ch)
                    out[ch] = static_cast<std::uint8_t>(
                        static_cast<std::uint16_t>(a[ch] + b[ch] + c[ch] + d[ch]) >> 2);
            }
        }
        chain.push_back(std::move(next));
        w = nw;
        h = nh;
    }
    image.levels = std::move(chain);
    return image;
}

namespace {

engine::ColourMaterial paper_colour(engine::Colour colour) {
    engine::ColourMaterial m = engine::ColourMaterial::of(colour);
    // Set explicitly so that blending does not depend on the alpha of the colour passed in.
    m.alpha_mode = engine::AlphaMode::Blend;
    m.texture = kPaperTexture;
    return m;
}

}  // namespace

engine::ColourMaterial fill_material() { return paper_colour(fill_white()); }
engine::ColourMaterial contour_material() { return paper_colour(contour_blue()); }

// Differs from projection_contour only in its colour; both keep the two layers and the depth in
// the same order.
projection::ProjectionDepthMaterial projection_fill(float authored_layer, float presentation_layer,
                                                    float projection_depth_meters) {
    return projection::ProjectionDepthMaterial::from_color(fill_white(), authored_layer, presentation_layer,
                                                           projection_depth_meters)
        .with_texture(kPaperTexture);
}

projection::ProjectionDepthMaterial projection_contour(float authored_layer, float presentation_layer,
                                                       float projection_depth_meters) {
    return projection::ProjectionDepthMaterial::from_color(contour_blue(), authored_layer, presentation_layer,
                                                           projection_depth_meters)
        .with_texture(kPaperTexture);
}

void PaperPlugin::build(engine::App& app) const {
    auto* images = app.world().resource<engine::AssetStore<engine::Image>>();
    if (images == nullptr) {
        engine::fatal("PaperPlugin needs the image store: add the render plugin first");
    }
    // The PNG is part of the program, so a decoding failure cannot be mended at run time and ends
    // it.
    auto decoded = engine::decode_png(textures::white_paper_png(), engine::ImageEncoding::Srgb);
    if (!decoded) {
        engine::fatal("the embedded paper texture is a valid PNG");
    }
    engine::Image image = std::move(decoded).value();
    // Set before the mip chain is built, which changes only the levels and hands the sampler on
    // with the image.
    image.sampler = paper_sampler();
    if (!images->insert(kPaperTexture, with_mip_chain(std::move(image)))) {
        engine::fatal("the paper texture cannot be stored under its handle");
    }
}

}  // namespace zandrel_client::paper

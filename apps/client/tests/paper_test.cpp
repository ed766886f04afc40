// The paper: its mip chain, the four paper materials, and the built-in texture under its handle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "zandrel_client/paper/paper.hpp"

namespace {

using zandrel_client::kPaperTexture;
using zandrel_client::paper::with_mip_chain;

// Does not compare the byte count with the size, so tests can build images that do not fit their
// dimensions.
engine::Image rgba(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> texels) {
    engine::Image image;
    image.width = w;
    image.height = h;
    image.levels.push_back(std::move(texels));
    return image;
}

// Texels whose red channel is given and whose other channels are 0, 9, 255.
std::vector<std::uint8_t> reds(std::initializer_list<std::uint8_t> r) {
    std::vector<std::uint8_t> out;
    // The constant channels come out of averaging unchanged, and being different they would reveal
    // swapped or mixed channels.
    for (std::uint8_t v : r) out.insert(out.end(), {v, 0, 9, 255});
    return out;
}

TEST(MipChain, AveragesPlainBytesRoundingDown) {
    struct Case {
        const char* what;
        engine::Image image;
        std::vector<std::uint8_t> second_level;
    };
    // Each target texel is the sum of four source bytes shifted right by 2. For 3 × 1 the new
    // width is 3 / 2 = 1 and the single row counts twice: 10 + 21 + 10 + 21 = 62, and 62 >> 2 =
    // 15. For 1 × 3 it is 8 + 1 + 8 + 1 = 18, giving 4. Four 255s sum to 1020, so the sum needs
    // more than eight bits.
    const Case cases[] = {
        {"2 × 2 averages to 10 >> 2", rgba(2, 2, reds({1, 2, 3, 4})), {2, 0, 9, 255}},
        {"3 × 1 drops the third column and reads the row twice",
         rgba(3, 1, reds({10, 21, 200})),
         {15, 0, 9, 255}},
        {"1 × 3 drops the third row and reads the column twice",
         rgba(1, 3, reds({8, 1, 200})),
         {4, 0, 9, 255}},
        {"255s stay 255", rgba(2, 2, std::vector<std::uint8_t>(16, 255)), {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        const engine::Image out = with_mip_chain(c.image);
        ASSERT_EQ(out.levels.size(), 2u) << c.what;
        EXPECT_EQ(out.levels[0], c.image.levels[0]) << c.what;
        EXPECT_EQ(out.levels[1], c.second_level) << c.what;
        EXPECT_TRUE(out.validate().has_value()) << c.what;
    }
}

TEST(MipChain, LeavesImagesThatDoNotQualifyAsTheyAre) {
    struct Case {
        const char* what;
        engine::Image image;
    };
    // 2 × 2 texels at three bytes each are 12 bytes, where four channels would need 16.
    engine::Image rgb = rgba(2, 2, std::vector<std::uint8_t>(12, 7));
    const Case cases[] = {
        {"1 × 1", rgba(1, 1, reds({42}))},
        {"an empty level", rgba(4, 4, {})},
        {"no levels",
         [] {
             engine::Image i = rgba(4, 4, {});
             i.levels.clear();
             return i;
         }()},
        {"three bytes per texel", rgb},
    };
    // An image that does not qualify comes back with its levels untouched; it is neither padded
    // nor reported as an error.
    for (const Case& c : cases) {
        const engine::Image out = with_mip_chain(c.image);
        EXPECT_EQ(out.levels, c.image.levels) << c.what;
    }
}

TEST(MipChain, FullChainsOfThePaperAndGroundSizes) {
    struct Case {
        std::uint32_t side;
        std::vector<std::uint32_t> sides;
    };
    // Every side is half the one before, rounded down, until it reaches 1: 313 becomes 156, 25
    // becomes 12 and 3 becomes 1. That makes 11 levels for 1254 and 10 for 800.
    for (const Case& c : {Case{1254, {1254, 627, 313, 156, 78, 39, 19, 9, 4, 2, 1}},
                          Case{800, {800, 400, 200, 100, 50, 25, 12, 6, 3, 1}}}) {
        const engine::Image out = with_mip_chain(
            rgba(c.side, c.side, std::vector<std::uint8_t>(std::size_t{c.side} * c.side * 4, 200)));
        ASSERT_EQ(out.levels.size(), c.sides.size()) << c.side;
        for (std::size_t i = 0; i < c.sides.size(); ++i)
            EXPECT_EQ(out.levels[i].size(), std::size_t{c.sides[i]} * c.sides[i] * 4)
                << c.side << " level " << i;
        // A uniform image must stay uniform down to the last texel; any rounding loss would add up
        // over the levels.
        EXPECT_EQ(out.levels.back(), (std::vector<std::uint8_t>{200, 200, 200, 200}));
    }
    // A wide image keeps halving its long side once the short one is down to 1.
    const engine::Image wide = with_mip_chain(rgba(5, 2, std::vector<std::uint8_t>(40, 1)));
    // The sizes are 5 × 2, 2 × 1 and 1 × 1. Stopping as soon as one side is 1 would give only two
    // levels.
    EXPECT_EQ(wide.levels.size(), 3u);
    EXPECT_TRUE(wide.validate().has_value());
}

// Copies the bytes because reading them through a float pointer would break the aliasing rules and
// may be misaligned. The offset must be at most 60, so that four bytes remain.
float float_at(const std::array<std::uint8_t, 64>& bytes, std::size_t offset) {
    float f = 0.0f;
    std::memcpy(&f, bytes.data() + offset, sizeof f);
    return f;
}

TEST(PaperMaterials, ColourMaterialsBlendOverThePaper) {
    using namespace zandrel_client::paper;
    struct Case {
        const char* what;
        engine::ColourMaterial material;
        engine::Colour linear;
    };
    // The expected contour values are linear and rounded to four decimals, hence the tolerance of
    // 5e-5.
    for (const Case& c :
         {Case{"fill", fill_material(), engine::Colour::linear(1, 1, 1, 1)},
          Case{"contour", contour_material(), engine::Colour::linear(0.0220f, 0.2140f, 0.7874f, 1)}}) {
        EXPECT_EQ(c.material.alpha_mode, engine::AlphaMode::Blend) << c.what;
        // Alpha is 1 here, so blending has to follow from the alpha mode and not from the colour.
        EXPECT_TRUE(c.material.blends()) << c.what << ": blended although opaque";
        EXPECT_TRUE(c.material.texture == kPaperTexture) << c.what;
        EXPECT_EQ(c.material.uv_transform, glm::mat3(1.0f)) << c.what;
        EXPECT_NEAR(c.material.colour.r, c.linear.r, 5e-5f) << c.what;
        EXPECT_NEAR(c.material.colour.g, c.linear.g, 5e-5f) << c.what;
        EXPECT_NEAR(c.material.colour.b, c.linear.b, 5e-5f) << c.what;
        EXPECT_EQ(c.material.colour.a, 1.0f) << c.what;
    }
}

TEST(PaperMaterials, ProjectionMaterialsCarryTheLayersAndThePaper) {
    using namespace zandrel_client::paper;
    struct Case {
        const char* what;
        zandrel_client::projection::ProjectionDepthMaterial material;
        float r, g, b;
    };
    for (const Case& c :
         {Case{"fill", projection_fill(0.02f, -0.05f, 0.24f), 1, 1, 1},
          Case{"contour", projection_contour(0.02f, -0.05f, 0.24f), 0.0220f, 0.2140f, 0.7874f}}) {
        // Asserted, not expected, because the next line dereferences the optional.
        ASSERT_TRUE(c.material.texture.has_value()) << c.what;
        EXPECT_TRUE(*c.material.texture == kPaperTexture) << c.what;
        const auto bytes = c.material.bytes();
        EXPECT_NEAR(float_at(bytes, 0), c.r, 5e-5f) << c.what;
        EXPECT_NEAR(float_at(bytes, 4), c.g, 5e-5f) << c.what;
        EXPECT_NEAR(float_at(bytes, 8), c.b, 5e-5f) << c.what;
        // Alpha, offset, pivot, extent, authored, presentation, metres, scale, bias, padding, alignment.
        const float rest[] = {1, 0, 0, 0, 0, 1, 0.02f, -0.05f, 0.24f, 0, 0, 0, 0};
        // The 13 floats start at byte 12, after red, green and blue, and end at byte 64, so
        // together with the colour the whole block is checked. The three arguments land at bytes
        // 36, 40 and 44. They are compared exactly because they pass through without arithmetic.
        for (std::size_t i = 0; i < std::size(rest); ++i)
            EXPECT_EQ(float_at(bytes, 12 + 4 * i), rest[i]) << c.what << " byte offset " << 12 + 4 * i;
    }
}

TEST(PaperPlugin, StoresTheDecodedPaperWithItsChainUnderTheHandle) {
    engine::App app;
    // The image store is registered before the plugin that fills it. No frame is run, so the paper
    // must be in the store once add_plugins returns.
    engine::add_asset<engine::Image>(app);
    app.add_plugins(zandrel_client::paper::PaperPlugin{});
    const auto* paper =
        app.world().resource<engine::AssetStore<engine::Image>>()->get(zandrel_client::kPaperTexture);
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->width, 1254u);
    EXPECT_EQ(paper->height, 1254u);
    // The full chain for a side of 1254, down to 1 × 1.
    EXPECT_EQ(paper->levels.size(), 11u);
    EXPECT_EQ(paper->encoding, engine::ImageEncoding::Srgb);
    EXPECT_EQ(paper->sampler.address, engine::AddressMode::Repeat);
    EXPECT_EQ(paper->sampler.filter, engine::FilterMode::Linear);
    // The last level has index 10, so a limit of 32 leaves the whole chain open to the sampler.
    EXPECT_EQ(paper->sampler.lod_max, 32.0f);
    EXPECT_TRUE(paper->validate().has_value());
    // The RGB file gains an opaque alpha.
    const std::vector<std::uint8_t>& top = paper->levels.front();
    // Starts at the first alpha byte and checks one texel in 997, which keeps the loop short for
    // about 1.5 million texels. Since 997 shares no factor with the width 1254, the samples wander
    // over the columns instead of staying in a few.
    for (std::size_t i = 3; i < top.size(); i += 4 * 997) ASSERT_EQ(top[i], 255) << "texel " << i / 4;
}

}  // namespace

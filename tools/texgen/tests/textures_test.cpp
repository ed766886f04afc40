// The built-in textures as the program embeds them: reproducible, in the agreed PNG form, with the colours,
// ranges, seams and blade data the ground and paper materials rely on.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "blades.hpp"

namespace {

namespace fs = std::filesystem;

// Checks the generated PNG files from the outside: their bytes are read from kDir, decoded to RGBA
// and measured for colour, range, seams and coverage. Most tests share decoded pictures through
// the cache in texture(), while the first runs the generator again and the last calls the blade
// functions directly for their blade lists. A file that cannot be opened reads as empty bytes, and
// bytes that do not decode give a picture of size zero, so tests have to rule out emptiness where
// it could pass unnoticed.
std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // always four channels here
    const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

Decoded decode(const std::vector<std::uint8_t>& png) {
    Decoded d;
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds, so the RGB paper comes back with alpha
    // 255. channels receives the file's own count and is not used further.
    stbi_uc* pixels =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &d.width, &d.height, &channels, 4);
    if (pixels == nullptr) return {};
    // The pixels are copied so that the decoder's buffer can be freed here and Decoded owns its
    // data.
    d.rgba.assign(pixels, pixels + std::size_t(d.width) * d.height * 4);
    stbi_image_free(pixels);
    return d;
}

const fs::path kDir = ZANDREL_GENERATED_TEXTURES;

// Each texture decoded once for the whole suite.
const Decoded& texture(const std::string& file) {
    static std::map<std::string, Decoded> cache;
    auto it = cache.find(file);
    // References into a std::map stay valid when other entries are added, so a test may hold one
    // texture while another is loaded.
    if (it == cache.end()) it = cache.emplace(file, decode(read_file(kDir / file))).first;
    return it->second;
}

// The rerun and seam tests go by this list, so a new texture has to be added here for them to
// cover it.
const char* const kFiles[] = {"white_paper.png",           "ground_dirt.png",       "ground_wash.png",
                              "ground_grass.png",          "ground_grass_data.png", "ground_understory.png",
                              "ground_understory_data.png"};

TEST(Texgen, RunningAgainGivesTheSameBytes) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path again = fs::temp_directory_path() / ("texgen_again_" + std::to_string(::getpid()));
    ASSERT_EQ(std::system((std::string(ZANDREL_TEXGEN) + " " + again.string()).c_str()), 0);
    for (const char* file : kFiles) {
        const auto built = read_file(kDir / file);
        // Without this check, a file missing from both directories would compare equal as two
        // empty vectors.
        EXPECT_FALSE(built.empty()) << file;
        EXPECT_TRUE(built == read_file(again / file)) << file;
    }
    fs::remove_all(again);
}

TEST(Texgen, PngFormOfEveryTexture) {
    struct Case {
        const char* file;
        std::uint32_t side;
        std::uint8_t colour_type;  // 2 RGB, 6 RGBA
    };
    // The colour type follows the raster's channel count: the paper has three channels, the ground
    // textures four. The sides repeat kPaperSide and kGroundSide as plain numbers, so a change to
    // either has to be made here too.
    for (const Case c :
         {Case{"white_paper.png", 1254, 2}, Case{"ground_dirt.png", 800, 6}, Case{"ground_wash.png", 800, 6},
          Case{"ground_grass.png", 800, 6}, Case{"ground_grass_data.png", 800, 6},
          Case{"ground_understory.png", 800, 6}, Case{"ground_understory_data.png", 800, 6}}) {
        const auto png = read_file(kDir / c.file);
        // The signature takes 8 bytes and the whole IHDR chunk 25, so the fixed offsets read
        // below, up to 28, lie inside the file.
        ASSERT_GT(png.size(), 33u) << c.file;
        // PNG stores its integers with the highest byte first: 0, 0, 3, 32 is 3 * 256 + 32 = 800.
        const auto be32 = [&](std::size_t at) {
            return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
                   std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        };
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR") << c.file;
        EXPECT_EQ(be32(16), c.side) << c.file;
        EXPECT_EQ(be32(20), c.side) << c.file;
        EXPECT_EQ(png[24], 8) << c.file << ": bits per channel";
        EXPECT_EQ(png[25], c.colour_type) << c.file;
        EXPECT_EQ(png[28], 0) << c.file << ": interlaced";
        // Colour-space chunks would make decoders correct the colours we chose.
        for (std::size_t at = 8; at + 8 <= png.size();) {
            const std::string type(png.begin() + at + 4, png.begin() + at + 8);
            for (const char* banned : {"gAMA", "cHRM", "sRGB", "iCCP"}) EXPECT_NE(type, banned) << c.file;
            // A chunk is its data plus 12 bytes of length, type and checksum. IHDR starts at 8
            // with 13 bytes of data, so the next chunk starts at 33.
            at += 12 + be32(at);
        }
    }
}

std::array<double, 3> mean_rgb(const Decoded& d, bool opaque_only) {
    std::array<double, 3> sum{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < d.rgba.size(); i += 4) {
        if (opaque_only && d.rgba[i + 3] != 255) continue;
        for (std::size_t c = 0; c < 3; ++c) sum[c] += d.rgba[i + c];
        ++n;
    }
    // When no texel qualifies, the divisor is 1 and the mean is 0, which is far from the expected
    // colours and fails the test instead of dividing by zero.
    for (double& s : sum) s /= static_cast<double>(std::max<std::size_t>(n, 1));
    return sum;
}

TEST(Texgen, MeanColours) {
    struct Case {
        const char* file;
        bool opaque_only;  // the blade textures: only fully covered texels
        std::array<double, 3> mean;
    };
    for (const Case& c :
         {Case{"ground_dirt.png", false, {197, 159, 101}}, Case{"ground_wash.png", false, {59, 117, 49}},
          Case{"ground_grass.png", true, {54, 110, 63}}, Case{"ground_understory.png", true, {36, 83, 54}}}) {
        const auto m = mean_rgb(texture(c.file), c.opaque_only);
        for (std::size_t ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(m[ch], c.mean[ch], 3.0) << c.file << " channel " << ch;
    }
}

TEST(Texgen, OpaqueTexturesAndTheWashBands) {
    for (const char* file : {"ground_dirt.png", "ground_wash.png", "white_paper.png"}) {
        const Decoded& d = texture(file);
        // The counter numbers the bytes as they are visited, so 3, 7, 11 and so on are alpha and
        // have to be 255; colour bytes pass whatever their value.
        EXPECT_TRUE(
            std::all_of(d.rgba.begin(), d.rgba.end(),
                        [&, i = std::size_t{0}](std::uint8_t v) mutable { return i++ % 4 != 3 || v == 255; }))
            << file;
    }
    const Decoded& wash = texture("ground_wash.png");
    const std::array<int, 3> lo{48, 95, 40}, hi{69, 136, 57};
    // The ranges start inside out, so the first texel sets both ends.
    std::array<int, 3> seen_lo{255, 255, 255}, seen_hi{0, 0, 0};
    for (std::size_t i = 0; i < wash.rgba.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) {
            seen_lo[c] = std::min<int>(seen_lo[c], wash.rgba[i + c]);
            seen_hi[c] = std::max<int>(seen_hi[c], wash.rgba[i + c]);
        }
    // The halves are integer divisions: red may span 48 to 69, a band of 21, and has to vary by at
    // least 10; green needs 20 and blue 8.
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_GE(seen_lo[c], lo[c]) << "channel " << c;
        EXPECT_LE(seen_hi[c], hi[c]) << "channel " << c;
        // A wash that hardly varies would look flat: it uses at least half its band.
        EXPECT_GE(seen_hi[c] - seen_lo[c], (hi[c] - lo[c]) / 2) << "channel " << c;
    }
}

TEST(Texgen, PaperGrain) {
    const Decoded& d = texture("white_paper.png");
    int lowest = 255;
    for (std::size_t i = 0; i < d.rgba.size(); i += 4)
        lowest = std::min({lowest, int(d.rgba[i]), int(d.rgba[i + 1]), int(d.rgba[i + 2])});
    EXPECT_GE(lowest, 218);
    EXPECT_LE(lowest, 236) << "a grain, not a flat sheet";
    const auto m = mean_rgb(d, false);
    EXPECT_NEAR((m[0] + m[1] + m[2]) / 3.0, 247.0, 3.0);
    // paper() sets blue 0.8 below red, so a small difference is expected and only a visible tint
    // fails.
    EXPECT_LT(std::abs(m[0] - m[2]), 3.0) << "neutral";
}

// Mean absolute difference between column a and column b (or rows, when `rows`), over every channel.
double step(const Decoded& d, int a, int b, bool rows) {
    double sum = 0;
    const int n = rows ? d.width : d.height;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = rows ? d.at(i, a) : d.at(a, i);
        const std::uint8_t* q = rows ? d.at(i, b) : d.at(b, i);
        for (int c = 0; c < 4; ++c) sum += std::abs(int(p[c]) - int(q[c]));
    }
    // The sum is divided by the texels but not by the channels: a difference of 2 in all four
    // channels counts as 8.
    return sum / n;
}

TEST(Texgen, EdgesMeetLikeTheInterior) {
    for (const char* file : kFiles) {
        const Decoded& d = texture(file);
        // A picture that did not decode has width 0 and stops here, before the column loops and
        // the division by n - 1.
        ASSERT_GT(d.width, 2) << file;
        for (const bool rows : {false, true}) {
            const int n = rows ? d.height : d.width;
            double interior = 0;
            for (int i = 0; i + 1 < n; ++i) interior += step(d, i, i + 1, rows);
            interior /= n - 1;
            // The last and first lines become neighbours when the picture repeats, so their
            // difference is held against the average of the n - 1 neighbouring pairs inside. With
            // an interior of 10 the limit is 16.5; the added 0.5 leaves room for rounding in a
            // nearly flat picture.
            const double seam = step(d, n - 1, 0, rows);
            EXPECT_LT(seam, interior * 1.6 + 0.5) << file << (rows ? " rows" : " columns");
        }
    }
}

TEST(Texgen, BladeDataHeightsAndBlue) {
    for (const char* file : {"ground_grass_data.png", "ground_understory_data.png"}) {
        const Decoded& d = texture(file);
        // Green holds height times coverage, so dividing by alpha gives the height back: 120 over
        // 128 is 0.94.
        double highest_t = 0;
        bool blue_empty = true;
        for (std::size_t i = 0; i < d.rgba.size(); i += 4) {
            const int a = d.rgba[i + 3];
            blue_empty = blue_empty && d.rgba[i + 2] == 0;
            // Below this coverage the 8-bit height is too coarse to divide back out.
            if (a >= 64) highest_t = std::max(highest_t, double(d.rgba[i + 1]) / a);
        }
        EXPECT_TRUE(blue_empty) << file;
        EXPECT_GE(highest_t, 0.90) << file << ": the tips reach up";
        EXPECT_LE(highest_t, 0.97) << file << ": the tips fade before the end";
    }
}

TEST(Texgen, GapsBetweenBladesKeepTheBladesColour) {
    for (const char* file : {"ground_grass.png", "ground_understory.png"}) {
        const Decoded& d = texture(file);
        // A gap is a texel with zero coverage. Its colour is never seen at full size but is still
        // averaged into smaller levels, so it has to stay green: at least 40, and above red.
        std::size_t gaps = 0, dark = 0;
        for (std::size_t i = 0; i < d.rgba.size(); i += 4) {
            if (d.rgba[i + 3] != 0) continue;
            ++gaps;
            // Black or unset colour here would darken the blades' edges in the smaller mip levels.
            if (d.rgba[i + 1] < 40 || d.rgba[i + 1] <= d.rgba[i]) ++dark;
        }
        // Four bytes make a texel, so an 800 by 800 picture has 640000 of them, and the gaps have
        // to number between 3200 and 192000.
        const double share = double(gaps) / static_cast<double>(d.rgba.size() / 4);
        EXPECT_GT(share, 0.005) << file << ": the ground shows between the blades";
        EXPECT_LT(share, 0.3) << file;
        EXPECT_EQ(dark, 0u) << file;
    }
}

// Occlusion makes the ranks on top lower than the ranks drawn, so the spread is checked on the blades.
TEST(Texgen, OneRankPerBladeSpreadOverTheWholeRange) {
    for (const auto& family : {texgen::grass(), texgen::understory()}) {
        ASSERT_FALSE(family.blades.empty());
        std::array<std::size_t, 10> deciles{};
        for (const texgen::Blade& b : family.blades) {
            ASSERT_GE(b.rank, 0.0f);
            // This has to stop the test rather than only record a failure, because a rank of 1
            // would index an eleventh decile below. A rank of 0.37 counts in decile 3.
            ASSERT_LT(b.rank, 1.0f);
            ++deciles[static_cast<std::size_t>(b.rank * 10.0f)];
        }
        // An even spread puts a tenth of the blades in each decile, give or take a fifth: 1000
        // blades allow 80 to 120.
        const double expected = static_cast<double>(family.blades.size()) / 10.0;
        for (std::size_t k = 0; k < 10; ++k)
            EXPECT_NEAR(static_cast<double>(deciles[k]), expected, expected * 0.2) << "decile " << k;
        // Drawn from the highest rank down, so the lowest ranks end on top.
        EXPECT_TRUE(
            std::is_sorted(family.blades.begin(), family.blades.end(),
                           [](const texgen::Blade& a, const texgen::Blade& b) { return a.rank > b.rank; }));
    }
}

}  // namespace

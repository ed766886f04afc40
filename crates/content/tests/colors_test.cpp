// Name colours against worked values, including the cases where f32 rounding decides the channel.
#include <gtest/gtest.h>

#include <limits>

#include "zandrel_content/colors.hpp"

namespace {

using zandrel_content::colors::Rgb;
namespace colors = zandrel_content::colors;

// Pins name colours to exact channel values, because a changed hash or rounding step would
// recolour existing names. An object colour is hashed from the name's bytes, and a component
// colour is a lighter or darker shade of it chosen by index.
TEST(Colors, ObjectAndComponentColoursOfKnownNames) {
    EXPECT_EQ(colors::object_rgb("abc"), (Rgb{154, 245, 179}));
    EXPECT_EQ(colors::object_rgb("a"), (Rgb{168, 166, 154}));
    EXPECT_EQ(colors::object_rgb(""), (Rgb{231, 214, 161}));
    EXPECT_EQ(colors::object_rgb("tree"), (Rgb{30, 78, 40}));
    EXPECT_NE(colors::object_rgb("Tree"), (Rgb{30, 78, 40}));  // only the exact bytes are fixed

    const Rgb abc_components[] = {{154, 245, 179}, {189, 249, 206}, {100, 159, 116}, {215, 251, 225},
                                  {62, 98, 72},    {172, 247, 193}, {126, 201, 147}, {154, 245, 179}};
    for (std::uint64_t i = 0; i < std::size(abc_components); ++i)
        EXPECT_EQ(colors::component_rgb("abc", i), abc_components[i]) << "component " << i;
    // Shades repeat every seven components, and 700 = 7 × 100 lands on index 0, the plain object
    // colour.
    EXPECT_EQ(colors::component_rgb("abc", 700), colors::object_rgb("abc"));
    EXPECT_EQ(colors::component_rgb("tree", 1), (Rgb{109, 140, 115}));
    EXPECT_EQ(colors::component_rgb("tree", 2), (Rgb{20, 51, 26}));
}

TEST(Colors, HashedRangeBounds) {
    // A range holding one value leaves the hash no choice.
    EXPECT_EQ(colors::hashed_rgb("abc", 77, 77), (Rgb{77, 77, 77}));
    // The full range gives the hash bytes themselves: 0x1A47E90B.
    EXPECT_EQ(colors::hashed_rgb("abc", 0, 255), (Rgb{0x0B, 0xE9, 0x47}));
}

// Positive factors move a channel towards 255 and negative ones towards 0: 0 + 255 × 0.6 gives
// 153, while 100 + 155 × 2 = 410 is clamped to 255. In double precision the first case would fall
// just below 248.5 and give 248.
TEST(Colors, ShadeRoundsInSinglePrecisionAndClamps) {
    struct Case {
        std::uint8_t channel;
        float factor;
        std::uint8_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{245, 0.35f, 249},  // 10 × 0.35f is exactly 3.5f; 248.5 rounds up
                          Case{200, 0.0f, 200}, Case{3, 1.0f, 255}, Case{250, -1.0f, 0}, Case{100, 2.0f, 255},
                          Case{100, -2.0f, 0}, Case{100, nan, 0}, Case{0, 0.6f, 153}}) {
        EXPECT_EQ(colors::shade(Rgb{c.channel, c.channel, c.channel}, c.factor).r, c.expected)
            << int(c.channel) << " with factor " << c.factor;
    }
}

}  // namespace

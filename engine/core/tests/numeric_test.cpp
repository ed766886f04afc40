// Saturating conversion, total order, NaN-ignoring min/max and narrowing at their edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/numeric.hpp"

namespace {

// These tests pin the numeric helpers at the values where plain C++ conversions and comparisons
// are undefined or give no usable answer. Inputs sit just inside and just outside each limit, so a
// bound that is off by one step shows up. Results that compare equal but differ in sign, such as
// the two zeros, are told apart by their sign bit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SaturatingCast, ClampsNaNAndOutOfRangeValues) {
    EXPECT_EQ(engine::saturating_cast<std::int32_t>(kNaN), 0);
    EXPECT_EQ(engine::saturating_cast<std::int32_t>(kInf), INT32_MAX);
    EXPECT_EQ(engine::saturating_cast<std::int32_t>(-kInf), INT32_MIN);
    // This value is in range once the fraction is cut off; 2147483648.0 on the next line is the
    // first whole number that has to be clamped.
    EXPECT_EQ(engine::saturating_cast<std::int32_t>(2147483647.9), INT32_MAX);
    EXPECT_EQ(engine::saturating_cast<std::int32_t>(2147483648.0), INT32_MAX);
    EXPECT_EQ(engine::saturating_cast<std::int32_t>(-2147483648.0), INT32_MIN);
    EXPECT_EQ(engine::saturating_cast<std::int32_t>(-2.9), -2);
    // Zero is reached in two ways: -0.9 truncates towards zero, while -1.0 is below the range and
    // is clamped.
    EXPECT_EQ(engine::saturating_cast<std::uint32_t>(-0.9), 0u);
    EXPECT_EQ(engine::saturating_cast<std::uint32_t>(-1.0), 0u);
    EXPECT_EQ(engine::saturating_cast<std::uint32_t>(4294967295.5), UINT32_MAX);
    EXPECT_EQ(engine::saturating_cast<std::uint64_t>(1e30), UINT64_MAX);
    // The limit 2^63 is about 9.22e18, so 9.3e18 lies just past it.
    EXPECT_EQ(engine::saturating_cast<std::int64_t>(9.3e18), INT64_MAX);
    EXPECT_EQ(engine::saturating_cast<std::int64_t>(-9.3e18), INT64_MIN);
    EXPECT_EQ(engine::saturating_cast<std::uint8_t>(255.99), 255);
    EXPECT_EQ(engine::saturating_cast<std::uint8_t>(256.0), 255);
    EXPECT_EQ(engine::saturating_cast<std::uint16_t>(1e30f), 65535);
}

TEST(TotalOrder, SortsSignedZerosInfinitiesAndNaNs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each value is strictly below the next one.
    const float ascending[] = {-nan,
                               -inf,
                               -1.0f,
                               -std::numeric_limits<float>::denorm_min(),
                               -0.0f,
                               0.0f,
                               std::numeric_limits<float>::denorm_min(),
                               1.0f,
                               inf,
                               nan};
    // Ten values give nine neighbouring pairs. Checking both directions makes -0.0 strictly less
    // than 0.0, which the built-in comparison would call equal.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_TRUE(engine::total_less(ascending[i], ascending[i + 1])) << "index " << i;
        EXPECT_FALSE(engine::total_less(ascending[i + 1], ascending[i])) << "index " << i;
    }
    // A NaN equals itself in this order, although nan == nan is false.
    EXPECT_EQ(engine::total_cmp(nan, nan), std::strong_ordering::equal);
}

TEST(NanMinMax, IgnoresNaNAndKeepsTheFirstOfEquals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(engine::nan_min(nan, 2.0f), 2.0f);
    EXPECT_EQ(engine::nan_min(2.0f, nan), 2.0f);
    EXPECT_EQ(engine::nan_max(nan, -3.0f), -3.0f);
    EXPECT_TRUE(std::isnan(engine::nan_max(nan, nan)));
    // Zeros of either sign compare equal, so only the sign bit reveals that the first argument was
    // returned.
    EXPECT_TRUE(std::signbit(engine::nan_min(-0.0f, 0.0f)));
    EXPECT_FALSE(std::signbit(engine::nan_min(0.0f, -0.0f)));
    EXPECT_EQ(engine::nan_max(1.0f, 5.0f), 5.0f);
}

TEST(NarrowToFloat, OverflowsToInfinityOnlyPastTheRoundingMidpoint) {
    const float max = std::numeric_limits<float>::max();
    EXPECT_EQ(engine::narrow_to_float(1e39), std::numeric_limits<float>::infinity());
    EXPECT_EQ(engine::narrow_to_float(-1e39), -std::numeric_limits<float>::infinity());
    // The step between floats just below max is about 6e-8 of its value, so an excess of 1e-9 is
    // well under half a step and rounds back to max.
    EXPECT_EQ(engine::narrow_to_float(static_cast<double>(max) * (1 + 1e-9)), max);
    EXPECT_EQ(engine::narrow_to_float(0.1), 0.1f);
    EXPECT_TRUE(std::isnan(engine::narrow_to_float(kNaN)));
}

TEST(RoundHalfAwayFromZero, RoundsHalvesOutward) {
    EXPECT_EQ(engine::round_half_away_from_zero(2.5), 3.0);
    EXPECT_EQ(engine::round_half_away_from_zero(-2.5), -3.0);
    // This is the largest float below one half. Adding 0.5 in float arithmetic would round up to
    // 1.0, so flooring that sum would give the wrong answer.
    EXPECT_EQ(engine::round_half_away_from_zero(0.49999997f), 0.0f);
}

}  // namespace

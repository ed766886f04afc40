// Seconds become whole ticks the same way on every side.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "zandrel_simulation/ticks.hpp"

namespace {

TEST(SecondsToTicks, RoundsHalfAwayFromZeroAndNeverBelowOne) {
    struct Case {
        float seconds;
        std::uint32_t rate;
        std::uint32_t ticks;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.025 s at 60 Hz is 1.5 ticks and becomes 2. 0.001 s is 0.06, which rounds to 0 and is
    // raised to 1, as are negative times, NaN and a zero rate. 1e30 s stops at the largest count.
    for (const Case& c :
         {Case{2.0f, 60, 120}, Case{0.001f, 60, 1}, Case{1e30f, 60, UINT32_MAX}, Case{0.025f, 60, 2},
          Case{0.0f, 60, 1}, Case{-5.0f, 60, 1}, Case{nan, 60, 1}, Case{1.0f, 0, 1}})
        EXPECT_EQ(zandrel_simulation::seconds_to_ticks(c.seconds, c.rate), c.ticks)
            << c.seconds << " s at " << c.rate << " Hz";
}

}  // namespace

// The link conditioner: seeded delays in whole milliseconds, release by ready instant, losses and the
// two-state switch.
#include <gtest/gtest.h>

#include "engine/net/conditioner.hpp"

using namespace engine::net;
using std::chrono::milliseconds;

namespace {
Datagram numbered(std::uint8_t n) { return Datagram{SocketAddress::v4(127, 0, 0, 1, 9), Bytes{n}}; }
}  // namespace

TEST(LinkConditioner, DelaysWithinLatencyPlusMinusJitterAndReleasesByReadyTime) {
    LinkConditioner c({milliseconds(50), milliseconds(10), 0.0f, 0.0f, 0.0f, 0.0f}, 7);
    // Pushing the whole batch at instant 0 makes the millisecond at which a packet comes out equal
    // to the delay it was given.
    for (std::uint8_t i = 0; i < 200; ++i) c.push(numbered(i), Instant(0));
    std::vector<std::pair<std::int64_t, std::uint8_t>> released;
    // Polling once per millisecond and draining the queue each time records the release order as
    // well as the release time.
    for (std::int64_t ms = 0; ms <= 100; ++ms)
        while (auto d = c.pop(milliseconds(ms))) released.emplace_back(ms, d->data[0]);
    ASSERT_EQ(released.size(), 200u);
    bool reordered = false;
    for (std::size_t i = 0; i < released.size(); ++i) {
        EXPECT_GE(released[i].first, 40);
        // The range is half open: 50 - 10 = 40 can occur, 50 + 10 = 60 cannot.
        EXPECT_LE(released[i].first, 59);
        // Packets carry their push index, so a smaller number after a larger one means a later
        // push overtook an earlier one.
        if (i > 0 && released[i].second < released[i - 1].second) reordered = true;
    }
    EXPECT_TRUE(reordered) << "jitter reorders packets";
    EXPECT_EQ(released.front().first, 40);

    // The same seed gives the same delays.
    LinkConditioner again({milliseconds(50), milliseconds(10), 0.0f, 0.0f, 0.0f, 0.0f}, 7);
    for (std::uint8_t i = 0; i < 200; ++i) again.push(numbered(i), Instant(0));
    std::size_t k = 0;
    for (std::int64_t ms = 0; ms <= 100; ++ms)
        while (auto d = again.pop(milliseconds(ms))) {
            ASSERT_EQ(released[k].first, ms);
            ASSERT_EQ(released[k++].second, d->data[0]);
        }
}

TEST(LinkConditioner, LossPerStateAndStateSwitching) {
    // Both states lose 1 % and the switch chances are 0, so the result does not depend on the
    // state.
    LinkConditioner lossy({Duration(0), Duration(0), 0.01f, 0.01f, 0.0f, 0.0f}, 3);
    int passed = 0;
    for (int i = 0; i < 100000; ++i) {
        lossy.push(numbered(0), Instant(0));
        while (lossy.pop(Instant(0))) ++passed;
    }
    // 100000 * 0.01 gives 1000 expected losses with a standard deviation near 31, so 150 leaves
    // almost five deviations of room.
    EXPECT_NEAR(100000 - passed, 1000, 150);
    EXPECT_FALSE(lossy.in_bad_state());

    // Certain switching alternates the state per packet; the bad state drops everything.
    LinkConditioner flipping({Duration(0), Duration(0), 0.0f, 1.0f, 1.0f, 1.0f}, 3);
    std::vector<bool> kept;
    for (int i = 0; i < 6; ++i) {
        flipping.push(numbered(0), Instant(0));
        kept.push_back(flipping.pop(Instant(0)).has_value());
    }
    // The first packet is already lost, so the switch from good to bad happens before the loss is
    // decided.
    EXPECT_EQ(kept, std::vector<bool>({false, true, false, true, false, true}));
}

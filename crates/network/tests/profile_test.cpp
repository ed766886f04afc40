// Network-condition profiles: the halved receive side, and what the installed conditioner does to packets.
#include <gtest/gtest.h>

#include <algorithm>

#include "zandrel_network/profile.hpp"

using namespace zandrel_network;
using engine::net::Instant;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(Profiles, ReceiveSideIsHalfTheProfile) {
    // Off yields an empty optional from both functions, so there is no conditioner at all rather
    // than one with zero delay.
    EXPECT_FALSE(receive_conditioner_settings(NetworkSimulationProfile::Off));
    EXPECT_FALSE(receive_conditioner(NetworkSimulationProfile::Off));
    struct Case {
        NetworkSimulationProfile profile;
        std::string_view text;
        engine::net::LinkConditionerConfig half;
    };
    // These are the halved numbers: 50 ms delay, 10 ms jitter and, for Average, 0.01. With both
    // ends using the profile, a round trip adds up to the full 100 ms of delay.
    for (const Case& c : {Case{NetworkSimulationProfile::LatencyJitter,
                               "latency-jitter",
                               {milliseconds(50), milliseconds(10), 0.0f, 0.0f, 0.0f, 0.0f}},
                          Case{NetworkSimulationProfile::Average,
                               "average",
                               {milliseconds(50), milliseconds(10), 0.01f, 0.01f, 0.0f, 0.0f}}}) {
        EXPECT_EQ(environment_text(c.profile), c.text);
        EXPECT_EQ(receive_conditioner_settings(c.profile).value(), c.half) << c.text;
        auto conditioner = receive_conditioner(c.profile, 1);
        ASSERT_TRUE(conditioner);
        EXPECT_EQ(conditioner->held(), 0u);
    }
    EXPECT_EQ(environment_text(NetworkSimulationProfile::Off), "off");
}

TEST(Profiles, LatencyJitterDelaysEveryPacketFortyToFiftyNineMillisecondsAndAverageDropsOneInAHundred) {
    auto jitter = receive_conditioner(NetworkSimulationProfile::LatencyJitter, 11).value();
    const engine::net::SocketAddress from = engine::net::SocketAddress::v4(127, 0, 0, 1, 1);
    std::vector<int> delay_ms;
    // The loop runs 100 ms longer than the sending. The last packet leaves at 999 and is due by
    // 1058, so none is still held at the end.
    for (int ms = 0; ms < 1100; ++ms) {
        // One packet per millisecond for the first second, stamped with its send time.
        if (ms < 1000)
            jitter.push({from, {static_cast<std::uint8_t>(ms & 0xFF), static_cast<std::uint8_t>(ms >> 8)}},
                        milliseconds(ms));
        while (auto d = jitter.pop(milliseconds(ms))) delay_ms.push_back(ms - (d->data[0] | d->data[1] << 8));
    }
    ASSERT_EQ(delay_ms.size(), 1000u) << "nothing is lost";
    // 50 ms plus or minus 10 ms, with the upper end left out: 40 occurs, 60 does not.
    EXPECT_EQ(*std::min_element(delay_ms.begin(), delay_ms.end()), 40);
    EXPECT_EQ(*std::max_element(delay_ms.begin(), delay_ms.end()), 59);

    const engine::net::Datagram d{from, {1}};
    auto average = receive_conditioner(NetworkSimulationProfile::Average, 12).value();
    int kept = 0;
    for (int i = 0; i < 100000; ++i) {
        // Each packet is pushed at 0 and asked for at 100 ms, well past the longest delay of 59
        // ms, so one that does not come out was dropped and not merely late.
        average.push(d, Instant(0));
        while (average.pop(milliseconds(100))) ++kept;
    }
    // One percent of 100,000 is 1000 lost packets, with a standard deviation of about 31. The
    // margin of 150 is more than four times that.
    EXPECT_NEAR(100000 - kept, 1000, 150);
}

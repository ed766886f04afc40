// Time sync: the ping records' bytes, the estimator's handshake, round trip and server tick, what it drops,
// and how a timeline is steered.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "engine/net/time_sync.hpp"

using namespace engine::net;
using std::chrono::milliseconds;

namespace {

constexpr Duration tick = milliseconds(10);

Instant at(int ms) { return Instant(milliseconds(ms)); }

// Three pings answered after `rtt_ms` each, the pings 100 ms apart from 0 ms on.
TimeSyncEstimator handshaken(int rtt_ms, TimelineSyncSettings settings = {}) {
    TimeSyncEstimator e(tick, settings);
    for (int i = 0; i < 3; ++i) {
        const auto ping = e.ping_due(at(100 * i));
        EXPECT_TRUE(ping);
        EXPECT_TRUE(e.on_pong({ping->ping_id, 0}, at(100 * i + rtt_ms)));
    }
    return e;
}

}  // namespace

TEST(TimeSyncRecords, PingAndPongHaveTheirBytesAndRefuseWhatDoesNotFit) {
    EXPECT_EQ(encode_ping({258}), (Bytes{0x82, 0x02}));
    EXPECT_EQ(encode_pong({1, 300}), (Bytes{0x01, 0xAC, 0x02}));
    EXPECT_EQ(decode_pong(Bytes{0x01, 0xAC, 0x02}).value(), (Pong{1, 300}));
    for (const Bytes& bad : {Bytes{}, Bytes{0x82}, Bytes{0x01, 0x00}, Bytes{0xFF, 0xFF, 0x04}})
        EXPECT_FALSE(decode_ping(bad)) << bad.size();
    for (const Bytes& bad : {Bytes{0x01}, Bytes{0x01, 0x02, 0x03}, Bytes{0xFF, 0xFF, 0x04, 0x00}})
        EXPECT_FALSE(decode_pong(bad)) << bad.size();
}

TEST(TimeSyncEstimator, SynchronisesAfterThreePongsAndATickAndPlacesBothTimelines) {
    TimeSyncEstimator e(tick, {});
    EXPECT_FALSE(e.ready());
    e.on_server_tick(1000, at(0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(e.ready()) << i;
        const auto ping = e.ping_due(at(100 * i));
        ASSERT_TRUE(ping);
        EXPECT_FALSE(e.ping_due(at(100 * i + 50))) << "one ping per interval";
        EXPECT_TRUE(e.on_pong({ping->ping_id, 10'000'000}, at(100 * i + 50)));
    }
    ASSERT_TRUE(e.ready());
    EXPECT_NEAR(e.rtt_seconds(), 0.04, 1e-9) << "the processing time is not travel";
    EXPECT_NEAR(e.jitter_seconds(), 0.0, 1e-9);
    // At 200 ms the server is 20 ticks on, 2 more for the half round trip that the tick was under way.
    EXPECT_NEAR(*e.server_tick(at(200)), 1022.0, 1e-6);
    // Ahead by the half round trip (2), the jitter margin (1) and one tick.
    EXPECT_NEAR(*e.input_target(at(200)), 1026.0, 1e-6);
    // Behind what can have arrived (1020) by the delay (5) and the jitter margin (1).
    EXPECT_NEAR(*e.interpolation_target(at(200), milliseconds(50)), 1014.0, 1e-6);
}

TEST(TimeSyncEstimator, DropsUnknownRepeatedAndNegativePongsAndBoundsWhatItWaitsFor) {
    TimeSyncEstimator e(tick, {});
    const auto first = e.ping_due(at(0));
    EXPECT_FALSE(e.on_pong({static_cast<std::uint16_t>(first->ping_id + 1), 0}, at(10))) << "never sent";
    EXPECT_FALSE(e.on_pong({first->ping_id, 20'000'000}, at(10))) << "negative round trip";
    EXPECT_FALSE(e.on_pong({first->ping_id, 0}, at(10))) << "already answered";
    EXPECT_EQ(e.pongs(), 0u);
    for (int i = 1; i < 100; ++i) e.ping_due(at(100 * i));
    EXPECT_EQ(e.outstanding(), TimeSyncEstimator::max_outstanding_pings);
}

TEST(TimeSyncEstimator, TicksCompareWrappingAndATickThatStaysFarOnlyUnsynchronises) {
    TimeSyncEstimator e = handshaken(40);
    e.on_server_tick(0xFFFFFFFEu, at(200));
    ASSERT_TRUE(e.ready());
    const double before = *e.server_tick(at(210));
    e.on_server_tick(0u, at(220));           // two ticks on, across the wrap
    e.on_server_tick(0xFFFFFFF0u, at(220));  // older: ignored
    EXPECT_NEAR(*e.server_tick(at(210)), before, 0.2);
    EXPECT_GT(*e.server_tick(at(230)), 0xFFFFFFFEu);

    // One late look (a stall, packets held) leaves the estimate; a tick that stays far re-anchors it.
    e.on_server_tick(1u, at(400));
    EXPECT_TRUE(e.ready());
    EXPECT_NEAR(*e.server_tick(at(400)), before + 19.0, 0.2);
    e.on_server_tick(19u, at(410));  // on time again
    e.on_server_tick(5000u, at(230));
    e.on_server_tick(5001u, at(240));
    EXPECT_TRUE(e.ready());
    e.on_server_tick(5002u, at(250));
    EXPECT_FALSE(e.ready()) << "a tick far from the estimate three looks running asks for a new handshake";
    for (int i = 0; i < 3; ++i) {
        const auto ping = e.ping_due(at(300 + 100 * i));
        e.on_pong({ping->ping_id, 0}, at(340 + 100 * i));
    }
    EXPECT_TRUE(e.ready());
}

TEST(TimeSyncEstimator, APingOutDuringAStallMeasuresNothing) {
    TimeSyncEstimator e = handshaken(40);
    const auto before_stall = e.ping_due(at(300));
    e.on_stall(at(2300));  // the client was frozen two seconds
    const auto after_stall = e.ping_due(at(2300));
    EXPECT_FALSE(e.on_pong({before_stall->ping_id, 0}, at(2310)));
    EXPECT_NEAR(e.rtt_seconds(), 0.04, 1e-9);
    EXPECT_EQ(e.outstanding(), 1u) << "its slot is free again";
    EXPECT_TRUE(e.on_pong({after_stall->ping_id, 0}, at(2350)));
    EXPECT_NEAR(e.rtt_seconds(), 0.04 + (0.05 - 0.04) / 8.0, 1e-9);
}

TEST(TimelineSteer, SnapsFarOffAndChangesSpeedOnlyAfterThreeErrorsRunning) {
    struct Step {
        double error;
        TimelineSteer::Action action;
        double speed;
    };
    using A = TimelineSteer::Action;
    TimelineSteer steer;
    const TimelineSyncSettings s;
    const Step steps[] = {
        {2.0, A::Keep, 1.0},  {2.0, A::Keep, 1.0},  {2.0, A::Keep, 1.05},        {0.5, A::Keep, 1.0},
        {-1.5, A::Keep, 1.0}, {-1.5, A::Keep, 1.0}, {-1.5, A::Keep, 1.0 / 1.05}, {-1.5, A::Keep, 1.0 / 1.05},
        {10.5, A::Snap, 1.0}, {NAN, A::Snap, 1.0},  {1.5, A::Keep, 1.0},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(steer.check(steps[i].error, s), steps[i].action) << i;
        EXPECT_DOUBLE_EQ(steer.speed(), steps[i].speed) << i;
    }
}

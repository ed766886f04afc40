// Time sync and the per-tick input against the peer: where the two timelines settle, and every tick of
// a held input reaching the server, five ticks a message at most; a lossy, jittery link.
#include "engine/ecs/ecs.hpp"
#include "engine/net/prediction.hpp"
#include "engine/net/time_sync.hpp"
#include "engine/net/timeline.hpp"
#include "game.hpp"
#include "zandrel_network/input_send.hpp"

using namespace e2e;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

bool synced(Game::Client& c) { return c.world().resource<engine::net::InputTimelineSync>()->synced; }
std::uint32_t fixed_tick(Game::Client& c) {
    return static_cast<std::uint32_t>(c.world().resource<engine::FixedTime>()->tick_count());
}
std::uint32_t server_tick_seen(Game::Client& c) {
    return *c.world().get<engine::net::NetConnection>(c.entity)->connection->transport()->peer_tick();
}

}  // namespace

TEST(TimeSync, TheInputTimelineLeadsTheServerTheInterpolationTimelineTrailsItAndBothHoldSteady) {
    Game game;
    Game::Client* c = game.start_client(12, "mage");
    ASSERT_TRUE(c);
    ASSERT_TRUE(game.run_until(seconds(3), [&] { return synced(*c); }));
    game.run_for(seconds(1));
    const std::uint32_t from = fixed_tick(*c);
    game.run_for(seconds(2));

    // A steady 10 ms link: the fixed clock runs at normal speed, one tick a frame, never placed again.
    EXPECT_EQ(c->world().resource<engine::net::InputTimelineSync>()->relative_speed, 1.0);
    EXPECT_EQ(fixed_tick(*c) - from, 120u);
    // The server's newest tick left it about one frame ago: half a round trip, the jitter margin and
    // one tick ahead of the server puts the client a few ticks ahead of it.
    const auto lead = engine::net::tick_difference(fixed_tick(*c), server_tick_seen(*c));
    EXPECT_GE(lead, 2);
    EXPECT_LE(lead, 6);
    const auto& interpolation = *c->world().resource<engine::net::InterpolationTimeline>();
    ASSERT_TRUE(interpolation.synced);
    // Two snapshot intervals of 2 ticks behind and the jitter margin: a few ticks behind the newest.
    const auto trail = engine::net::tick_difference(server_tick_seen(*c), interpolation.tick);
    EXPECT_GE(trail, 2);
    EXPECT_LE(trail, 6);
}

TEST(Input, EveryTickOfAHeldInputReachesTheServerInMessagesOfFiveTicksAtMost) {
    Game game;
    Game::Client* c = game.start_client(12, "hammerer");
    ASSERT_TRUE(c);
    add_predicting_tick(c->app);
    ASSERT_TRUE(game.run_until(seconds(3), [&] { return synced(*c) && controlled(*c).has_value(); }));
    zandrel_world_data::input::PlayerInput held;
    held.movement = {0.0f, 1.0f};
    held.gaze = {0.5f, -0.5f};
    held.attack.pressed = true;
    c->world().insert_resource(zandrel_network::ClientPlayerInput{held});
    game.frame();
    const std::uint32_t first = fixed_tick(*c);
    const auto* rollbacks = c->world().resource<engine::net::RollbackStats>();
    ASSERT_NE(rollbacks, nullptr);
    const std::uint64_t replays_before = rollbacks->rollbacks + rollbacks->resets;
    game.run_for(seconds(2));
    const std::uint32_t last = fixed_tick(*c);
    game.run_for(milliseconds(100));
    // The server ran every tick on the input the client predicted with: nothing to correct.
    EXPECT_EQ(rollbacks->rollbacks + rollbacks->resets, replays_before);

    const test_peer::ClientInputLog* log = game.peer().input_log(0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->undecodable, 0u);
    EXPECT_LE(log->most_states, 5u);
    EXPECT_GE(last - first, 119u);
    for (std::uint32_t t = first; t != last + 1; ++t) {
        const auto it = log->ticks.find(t);
        ASSERT_NE(it, log->ticks.end()) << "tick " << t;
        EXPECT_EQ(it->second, held) << "tick " << t;
    }
    // Addressed to the character the server gave this client.
    const auto inputs = game.peer().take_tick_inputs();
    ASSERT_FALSE(inputs.empty());
    for (const auto& i : inputs) EXPECT_EQ(i.target, *game.peer().character_of(0));
}

TEST(TimeSync, OnALossyJitteryLinkTheTimelinesStayPlacedAndMostlyAtNormalSpeed) {
    // About the average profile both ways: 100 ms round trip, 20 ms jitter, 7 % loss.
    Game game({milliseconds(50), milliseconds(20), 0.035, 0.0, 3});
    Game::Client* c = game.start_client(12, "mage");
    ASSERT_TRUE(c);
    int snaps = 0;
    c->world().resource<engine::net::TimeSyncConfig>()->on_input_snap.push_back(
        [&](engine::World&) { ++snaps; });
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return synced(*c); }));
    int off_speed = 0;
    int interpolation_backwards = 0;
    std::uint32_t drawn = c->world().resource<engine::net::InterpolationTimeline>()->tick;
    const int frames = 60 * 60;
    for (int i = 0; i < frames; ++i) {
        game.frame();
        if (c->world().resource<engine::net::InputTimelineSync>()->relative_speed != 1.0) ++off_speed;
        const std::uint32_t now = c->world().resource<engine::net::InterpolationTimeline>()->tick;
        if (engine::net::tick_difference(now, drawn) < 0) ++interpolation_backwards;
        drawn = now;
    }
    EXPECT_EQ(snaps, 1) << "placed once, on synchronising";
    EXPECT_LT(off_speed, frames / 10);
    EXPECT_EQ(interpolation_backwards, 0);
    EXPECT_TRUE(synced(*c));
}

TEST(TimeSync, AClientFarAheadHoldsItsClockInsteadOfGoingBackOverTicksItSent) {
    // The round trip falls from 600 ms to 20 ms: the client finds itself far ahead of where it belongs.
    Game game({milliseconds(300)});
    Game::Client* c = game.start_client(12, "hammerer");
    ASSERT_TRUE(c);
    add_predicting_tick(c->app);
    ASSERT_TRUE(game.run_until(seconds(10), [&] { return synced(*c) && controlled(*c).has_value(); }));
    game.run_for(seconds(2));
    game.link().latency = milliseconds(10);
    int backward = 0, held = 0;
    std::uint32_t tick = fixed_tick(*c);
    for (int i = 0; i < 60 * 8; ++i) {
        // Another input every frame, so that a tick sent again would differ.
        zandrel_world_data::input::PlayerInput input;
        input.movement = {static_cast<float>(i % 7) / 7.0f, 0.0f};
        c->world().insert_resource(zandrel_network::ClientPlayerInput{input});
        game.frame();
        if (engine::net::tick_difference(fixed_tick(*c), tick) < 0) ++backward;
        if (c->world().resource<engine::net::InputTimelineSync>()->relative_speed == 0.0) ++held;
        tick = fixed_tick(*c);
    }
    EXPECT_EQ(backward, 0);
    EXPECT_GT(held, 0) << "the client never got far ahead: the case is not shown";
    EXPECT_TRUE(synced(*c));
    EXPECT_GT(c->world().resource<engine::VirtualTime>()->relative_speed(), 0.0) << "running again";
    const auto lead = engine::net::tick_difference(fixed_tick(*c), server_tick_seen(*c));
    EXPECT_GE(lead, 2);
    EXPECT_LE(lead, 8);
    const test_peer::ClientInputLog* log = game.peer().input_log(0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->conflicting, 0u) << "a tick sent again with other inputs";
}

TEST(TimeSync, ANetworkProfileDelaysWhatTheClientReceivesByHalfItsLatency) {
    // Off: no conditioner; latency-jitter: 40 to 59 ms more on the way in, nothing on the way out.
    double rtt[2] = {};
    const zandrel_network::NetworkSimulationProfile profiles[] = {
        zandrel_network::NetworkSimulationProfile::Off,
        zandrel_network::NetworkSimulationProfile::LatencyJitter};
    for (int i = 0; i < 2; ++i) {
        Game game;
        Game::Client* c =
            game.start_client(12, "mage", zandrel_subzandrel::world_map::MAP_HASH, {}, profiles[i]);
        ASSERT_TRUE(c);
        ASSERT_TRUE(game.run_until(seconds(3), [&] { return synced(*c); }));
        game.run_for(seconds(3));
        rtt[i] = c->world().get<engine::net::TimeSync>(c->entity)->estimator.rtt_seconds();
    }
    EXPECT_GT(rtt[1] - rtt[0], 0.035) << rtt[0] << " " << rtt[1];
    EXPECT_LT(rtt[1] - rtt[0], 0.075) << rtt[0] << " " << rtt[1];
}

TEST(TimeSync, AServerTickThatLeapsOnlyUnsynchronisesUntilANewHandshakePlacesTheTimelinesAgain) {
    Game game;
    Game::Client* c = game.start_client(12, "mage");
    ASSERT_TRUE(c);
    ASSERT_TRUE(game.run_until(seconds(3), [&] { return synced(*c); }));
    game.run_for(milliseconds(500));
    game.peer().jump_ticks(100'000);
    ASSERT_TRUE(game.run_until(seconds(1), [&] { return !synced(*c); }));
    EXPECT_FALSE(c->world().resource<engine::net::InterpolationTimeline>()->synced);
    EXPECT_EQ(c->world().resource<engine::VirtualTime>()->relative_speed(), 1.0);
    ASSERT_TRUE(game.run_until(seconds(2), [&] { return synced(*c); }));
    const auto lead = engine::net::tick_difference(fixed_tick(*c), server_tick_seen(*c));
    EXPECT_GE(lead, 2);
    EXPECT_LE(lead, 6);
}

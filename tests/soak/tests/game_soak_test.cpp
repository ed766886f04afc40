// The game soak: a predicting client plays against the peer over the "average" link with extra loss, on
// simulated time, while scripted bots play on the peer. After every rest the predicted character must
// agree with the server's, and the corrections the player saw must stay small.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "engine/net/interpolation.hpp"
#include "engine/net/prediction.hpp"
#include "engine/net/random.hpp"
#include "engine/net/time_sync.hpp"
#include "sim_harness/bots.hpp"
#include "sim_harness/embedded.hpp"
#include "test_peer/test_peer.hpp"
#include "zandrel_client/prediction/prediction_plugin.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_network/connection.hpp"
#include "zandrel_network/position_exposure.hpp"
#include "zandrel_subworld04/arena_plugin.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"
#include "zandrel_world_data/respawn.hpp"

namespace {

namespace wd = zandrel_world_data;
using engine::Entity;
using engine::net::Instant;
using namespace std::chrono_literals;

constexpr engine::Duration frame_time{16'666'667};
const engine::net::SocketAddress server_address = engine::net::SocketAddress::v4(127, 0, 0, 1, 5000);

// What one run of the soak saw.
struct Summary {
    std::vector<float> corrections;  // lengths, one per rollback or reset
    std::uint64_t rollbacks = 0, resets = 0, replayed_ticks = 0;
    std::size_t rests = 0;
    std::size_t max_updates = 0, max_mutates = 0, max_confirmed_entries = 0, max_input_log = 0;
    std::vector<std::string> disagreements;  // after rests
};

class GameSoak {
  public:
    GameSoak() {
        engine::net::MemoryLinkSettings link;
        // The profile conditions what the client receives; the memory link adds the other direction's
        // delay and the extra loss both ways.
        link.latency = 50ms;
        link.jitter = 20ms;
        link.loss = 0.05;
        link.seed = 11;
        network_ = engine::net::MemoryNetwork::create(link);
        engine::net::netcode::Key bytes;
        engine::net::secure_random().fill(bytes);
        key_ = engine::net::NetcodeKey(bytes);
        test_peer::NetcodeServerConfig config(*key_);
        config.protocol_id = zandrel_network::default_protocol_id;
        peer_ = test_peer::TestPeer::create_game(config, network_->bind(server_address).value());

        const auto& data = **sim_harness::embedded_data();
        engine::App& app = client_;
        zandrel_subzandrel::add_game_rules(app, data.rules);
        app.insert_resource(wd::respawn::SpawnLayout{{wd::movement::WorldPosition{0.0f, 0.0f}}});
        app.add_plugins(zandrel_subworld04::ArenaPlugin{});
        app.add_plugins(zandrel_client::prediction::ClientPredictionPlugin{});
        zandrel_network::configure_client(app, frame_time, 2 * frame_time);
        app.world().insert_resource(
            engine::net::NetClock{[this] { return now_; }, [] { return 1'800'000'000ull; }});
        engine::Commands commands = app.world().commands();
        auto started = zandrel_network::connect_client(
            commands, 77, wd::identity::CharacterId::from_text("zafire").value(), 1.0f,
            zandrel_network::NetworkSimulationProfile::Average,
            zandrel_network::ClientEndpoint{"dev", server_address, *key_,
                                            zandrel_subzandrel::world_map::MAP_HASH},
            [this](const engine::net::SocketAddress&)
                -> engine::Result<std::unique_ptr<engine::net::DatagramSocket>, std::string> {
                auto socket = network_->bind(engine::net::SocketAddress::v4(127, 0, 0, 1, 40000));
                if (!socket) return engine::Err(std::move(socket.error()));
                return std::unique_ptr<engine::net::DatagramSocket>(std::move(*socket));
            });
        app.world().flush();
        EXPECT_TRUE(started) << (started ? "" : started.error());

        // Bots two rooms away: they load replication and interpolation without touching the player.
        for (std::uint64_t i = 0; i < 3; ++i) {
            sim_harness::CharacterSpawn spawn{
                i == 1 ? "mage" : "hammerer",
                100 + i,
                900 + i,
                1,
                sim_harness::OverworldPlacement{{1050.5f + 4.0f * float(i), 600.5f}},
                false};
            bots_.push_back({peer_->sim().spawn_character(spawn).value(), sim_harness::ScriptedBot(31 + i)});
        }
    }

    engine::World& client() { return client_.world(); }
    const test_peer::ClientInputLog* input_log() const { return peer_->input_log(0); }

    // One client frame, then the peer's ticks until the next one begins `gap` later: a gap of several
    // ticks is a long frame (or a stall), which the client's next frame sees as its delta.
    void frame(bool player_moves, engine::Duration gap = frame_time) {
        client().resource<zandrel_network::ClientPlayerInput>()->input =
            player_moves ? player_.next() : wd::input::PlayerInput{};
        client_.update_by(since_frame_);
        since_frame_ = engine::Duration{0};
        for (; gap > engine::Duration{0}; gap -= frame_time) {
            for (auto& b : bots_) peer_->sim().set_input(b.character, b.bot.next());
            peer_->update(now_, 1'800'000'000, 0);
            now_ += frame_time;
            since_frame_ += frame_time;
        }
    }

    std::optional<Entity> controlled() {
        for (auto [e] : client().query<Entity, engine::With<engine::net::Controlled>>()) return e;
        return std::nullopt;
    }
    bool synced() {
        const auto* sync = client().resource<engine::net::InputTimelineSync>();
        return sync && sync->synced && controlled() &&
               client().has<engine::net::PredictionHistory>(*controlled());
    }

    // The predicted components of the client's character against the server's, by their wire bytes.
    std::vector<std::string> disagreements() {
        std::vector<std::string> out;
        const auto server = peer_->character_of(0);
        const auto mine = controlled();
        if (!server || !mine) return {"no character"};
        const auto& functions = client().resource<engine::net::NetProtocol>()->replication;
        for (const auto& f : functions) {
            if (!f.predicted) continue;
            std::vector<std::uint8_t> a, b;
            if (const void* v = f.fns->get(client(), *mine)) f.fns->encode(v, a);
            if (const void* v = f.fns->get(peer_->sim().world(), *server)) f.fns->encode(v, b);
            if (a != b) out.push_back(f.type_name);
        }
        return out;
    }

    void watch(Summary& s) {
        const auto* stats = client().resource<engine::net::RollbackStats>();
        if (stats->rollbacks + stats->resets != s.rollbacks + s.resets) {
            if (const auto mine = controlled())
                if (const auto* c = client().get<zandrel_network::ClientPositionCorrection>(*mine))
                    s.corrections.push_back(std::hypot(c->x, c->y));
        }
        s.rollbacks = stats->rollbacks;
        s.resets = stats->resets;
        s.replayed_ticks = stats->replayed_ticks;
        for (auto [r] : client().query<const engine::net::ReplicationReceiver&>()) {
            s.max_updates = std::max(s.max_updates, r.updates.size());
            s.max_mutates = std::max(s.max_mutates, r.mutates.size());
        }
        for (auto [h] : client().query<const engine::net::ConfirmedHistory&>())
            for (const auto& c : h.components)
                s.max_confirmed_entries = std::max(s.max_confirmed_entries, c.entries.size());
        if (const auto* log = peer_->input_log(0))
            s.max_input_log = std::max(s.max_input_log, log->ticks.size());
    }

  private:
    std::shared_ptr<engine::net::MemoryNetwork> network_;
    std::optional<engine::net::NetcodeKey> key_;
    std::unique_ptr<test_peer::TestPeer> peer_;
    engine::App client_;
    Instant now_{0};
    engine::Duration since_frame_ = frame_time;
    sim_harness::ScriptedBot player_{5, sim_harness::BotStyle::Stepper};
    std::vector<sim_harness::BotBinding> bots_;
};

float percentile(std::vector<float> v, double p) {
    if (v.empty()) return 0.0f;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

TEST(GameSoak, PredictionAgreesWithTheServerAfterEveryRestAndCorrectionsStaySmall) {
    const auto wall_start = std::chrono::steady_clock::now();
    const auto wall_cap = 600s;
    auto over_cap = [&] { return std::chrono::steady_clock::now() - wall_start > wall_cap; };

    GameSoak soak;
    int waited = 0;
    while (!soak.synced() && waited++ < 60 * 30) soak.frame(false);
    ASSERT_TRUE(soak.synced()) << "no synchronised, controlled character after 30 s";

    Summary s;
    // About three simulated minutes: 20 s of play, then 8 s of rest (every timer of the tick runs out
    // well within it), six times.
    for (int round = 0; round < 6 && !over_cap(); ++round) {
        for (int f = 0; f < 20 * 60; ++f) {
            soak.frame(true);
            soak.watch(s);
        }
        for (int f = 0; f < 8 * 60; ++f) {
            soak.frame(false);
            soak.watch(s);
        }
        ++s.rests;
        for (const std::string& d : soak.disagreements())
            s.disagreements.push_back(fmt::format("rest {}: {}", s.rests, d));
    }
    ASSERT_FALSE(over_cap()) << "the soak ran past its wall-clock cap";

    const float p50 = percentile(s.corrections, 0.5), p99 = percentile(s.corrections, 0.99);
    const float worst =
        s.corrections.empty() ? 0.0f : *std::max_element(s.corrections.begin(), s.corrections.end());
    std::printf(
        "game soak: %zu rests, %llu rollbacks (%llu ticks replayed), %llu resets; corrections n=%zu "
        "p50=%.4f m p99=%.4f m max=%.4f m; buffer maxima: updates waiting %zu, mutates waiting %zu, "
        "confirmed entries %zu, peer input log %zu\n",
        s.rests, static_cast<unsigned long long>(s.rollbacks),
        static_cast<unsigned long long>(s.replayed_ticks), static_cast<unsigned long long>(s.resets),
        s.corrections.size(), p50, p99, worst, s.max_updates, s.max_mutates, s.max_confirmed_entries,
        s.max_input_log);
    EXPECT_TRUE(s.disagreements.empty()) << fmt::format("{}", fmt::join(s.disagreements, "; "));
    EXPECT_LE(p99, 0.25f);
    EXPECT_LE(worst, 1.0f);
}

}  // namespace

// A loaded machine: frames of several ticks, and single stalls amid frames of one tick.
struct FrameRow {
    const char* name;
    int ticks_per_frame;
    engine::Duration stall{0};  // one frame this long halfway through play, when set
};

struct RowSeen {
    std::uint32_t first = 0, last = 0;
    std::vector<std::uint32_t> missing;  // never simulated ticks excluded
    std::uint64_t skipped = 0;           // ticks a forward placement jumped over
    // Ticks of the last messages before a forward placement whose packets were lost: the placement starts
    // the input record afresh, and the server passed those ticks during the stall that caused it.
    std::uint64_t outlived = 0;
    int backward = 0, snaps = 0, unsynced = 0;
    std::uint64_t conflicting = 0;
    Summary summary;
};

RowSeen play_row(const FrameRow& row) {
    GameSoak soak;
    int waited = 0;
    while (!soak.synced() && waited++ < 60 * 30) soak.frame(false);
    EXPECT_TRUE(soak.synced()) << "no synchronised, controlled character after 30 s";
    const auto tick = [&] {
        return static_cast<std::uint32_t>(soak.client().resource<engine::FixedTime>()->tick_count());
    };
    // Where each placement of the timeline put the tick, against where the frame before it ended.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placements;
    std::uint32_t before_frame = tick();
    soak.client().resource<engine::net::TimeSyncConfig>()->on_input_snap.push_back([&](engine::World& w) {
        placements.emplace_back(before_frame,
                                static_cast<std::uint32_t>(w.resource<engine::FixedTime>()->tick_count()));
    });

    RowSeen seen;
    const engine::Duration gap = row.ticks_per_frame * frame_time;
    const auto play = [&](engine::Duration length, bool moves, bool stall_halfway) {
        bool stalled = !stall_halfway;
        for (engine::Duration t{0}; t < length;) {
            const bool stall_now = !stalled && t >= length / 2;
            stalled = stalled || stall_now;
            const engine::Duration this_gap = stall_now ? row.stall : gap;
            before_frame = tick();
            soak.frame(moves, this_gap);
            t += this_gap;
            if (engine::net::tick_difference(tick(), before_frame) < 0) ++seen.backward;
            if (!soak.synced()) ++seen.unsynced;
            soak.watch(seen.summary);
        }
    };
    // Settled into the row's frame length first (a receive-side conditioner holds packets a frame
    // longer when frames are long, which moves where the server's tick appears to be).
    play(5s, false, false);
    placements.clear();
    seen.unsynced = 0;
    seen.first = tick();
    play(12s, true, row.stall.count() > 0);
    play(4s, false, false);
    seen.last = tick();
    ++seen.summary.rests;
    for (const std::string& d : soak.disagreements()) seen.summary.disagreements.push_back(d);
    // The last sends reach the peer.
    play(500ms, false, false);

    seen.snaps = static_cast<int>(placements.size());
    const test_peer::ClientInputLog* log = soak.input_log();
    EXPECT_NE(log, nullptr);
    if (!log) return seen;
    seen.conflicting = log->conflicting;
    const auto jumped_over = [&](std::uint32_t t) {
        return std::any_of(placements.begin(), placements.end(), [&](const auto& p) {
            return engine::net::tick_difference(t, p.first) > 0 &&
                   engine::net::tick_difference(t, p.second) <= 0;
        });
    };
    // The redundancy at one tick per frame: the last messages before a stall carry its last five ticks.
    constexpr int last_sent = 5;
    const auto just_before_placement = [&](std::uint32_t t) {
        return std::any_of(placements.begin(), placements.end(), [&](const auto& p) {
            const std::int64_t before = engine::net::tick_difference(p.first, t);
            return before >= 0 && before < last_sent;
        });
    };
    for (std::uint32_t t = seen.first; engine::net::tick_difference(t, seen.last) <= 0; ++t) {
        if (jumped_over(t)) {
            ++seen.skipped;
        } else if (!log->ticks.contains(t)) {
            if (just_before_placement(t))
                ++seen.outlived;
            else
                seen.missing.push_back(t);
        }
    }
    return seen;
}

TEST(GameSoak, LongFramesAndStallsLoseNoInputSendNoTickTwiceAndKeepThePredictionRight) {
    const FrameRow rows[] = {
        {"1 tick per frame", 1},    {"3 ticks per frame", 3},       {"8 ticks per frame", 8},
        {"15 ticks per frame", 15}, {"one 250 ms stall", 1, 250ms}, {"one 2 s stall", 1, 2000ms},
    };
    std::string table =
        "frames | ticks sent | missing | skipped by placement | lost before placement | backward | "
        "placements | "
        "rollbacks | resets | largest correction (m)\n";
    for (const FrameRow& row : rows) {
        SCOPED_TRACE(row.name);
        const RowSeen seen = play_row(row);
        const Summary& s = seen.summary;
        const float worst =
            s.corrections.empty() ? 0.0f : *std::max_element(s.corrections.begin(), s.corrections.end());
        table += fmt::format("{} | {} | {} | {} | {} | {} | {} | {} | {} | {:.4f}\n", row.name,
                             seen.last - seen.first + 1, seen.missing.size(), seen.skipped, seen.outlived,
                             seen.backward, seen.snaps, s.rollbacks, s.resets, worst);
        EXPECT_TRUE(seen.missing.empty())
            << fmt::format("ticks never sent: {}", fmt::join(seen.missing, " "));
        EXPECT_EQ(seen.backward, 0) << "the sent tick went back";
        EXPECT_EQ(seen.unsynced, 0) << "frames without a synchronised timeline";
        EXPECT_EQ(seen.conflicting, 0u) << "a tick was sent twice with different inputs";
        // A stall beyond what one frame may run is caught up by one placement; anything shorter by none.
        EXPECT_EQ(seen.snaps, row.stall > 250ms ? 1 : 0);
        EXPECT_TRUE(s.disagreements.empty()) << fmt::format("{}", fmt::join(s.disagreements, "; "));
    }
    std::printf("frame-length soak:\n%s", table.c_str());
}

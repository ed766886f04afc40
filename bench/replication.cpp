// Replication costs with 64 characters: building and applying the update that brings them whole, applying
// a mutate with the position and velocity of each beside a bare decode of the same records (same loop, so
// the ratio sees one machine load), the cost per frame at 30 snapshots a second, and the bytes held.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "engine/net/interpolation.hpp"
#include "ratio.hpp"
#include "sim_harness/headless.hpp"
#include "test_peer/replication_server.hpp"
#include "zandrel_network/input.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/protocol.hpp"
#include "zandrel_world_data/movement.hpp"

namespace {

namespace wd = zandrel_world_data;
using engine::net::NetProtocol;
constexpr int characters = 64;
constexpr std::uint16_t position_fn = 36, velocity_fn = 11;

void register_protocol(engine::App& app) {
    engine::net::init_net_protocol(app.world());
    app.add_plugins(engine::net::InputPlugin{std::string(zandrel_network::player_input_name), {}});
    zandrel_network::register_game_protocol(app);
}

// The server: 64 fully equipped characters in the authoritative simulation.
struct Server {
    Server() : sim(sim_harness::HeadlessSim::create(sim_harness::Form::Authoritative).value()) {
        register_protocol(sim->app());
        const char* names[] = {"mage", "hammerer", "zafire", "sorcerer"};
        for (int i = 0; i < characters; ++i) {
            sim_harness::CharacterSpawn spawn;
            spawn.character = names[i % 4];
            spawn.actor_id = static_cast<std::uint64_t>(i + 1);
            spawn.owner = static_cast<std::uint64_t>(i + 100);
            spawn.placement = sim_harness::OverworldPlacement{
                {1000.5f + 2.0f * static_cast<float>(i % 8), 600.5f + 2.0f * static_cast<float>(i / 8)}};
            spawn.remote = true;
            entities.push_back(sim->spawn_character(spawn).value());
        }
    }
    std::span<const engine::net::ReplicationFunction> functions() {
        return sim->world().resource<NetProtocol>()->replication;
    }
    std::unique_ptr<sim_harness::HeadlessSim> sim;
    std::vector<engine::Entity> entities;
};

Server& server() {
    static Server s;
    return s;
}

engine::Bytes whole_update() {
    test_peer::ReplicationServer r(1);
    return *r.build(server().sim->world(), server().functions(), 2).update;
}

// The mutate of one snapshot: position and velocity of every character, and the same records bare.
struct Mutate {
    std::uint32_t tick = 0;
    engine::Bytes message;
    engine::Bytes records;
};
Mutate position_mutate(std::uint32_t tick) {
    engine::net::MutateMessage m{7, 2, tick, {}, {}, {}};
    Mutate out;
    out.tick = tick;
    const auto fns = server().functions();
    for (const engine::Entity e : server().entities) {
        engine::Bytes block, position, velocity;
        fns[position_fn].fns->encode(fns[position_fn].fns->get(server().sim->world(), e), position);
        fns[velocity_fn].fns->encode(fns[velocity_fn].fns->get(server().sim->world(), e), velocity);
        engine::net::append_component(block, position_fn, position);
        engine::net::append_component(block, velocity_fn, velocity);
        m.mutations.push_back({e, std::move(block)});
        out.records.insert(out.records.end(), position.begin(), position.end());
        out.records.insert(out.records.end(), velocity.begin(), velocity.end());
    }
    out.message = engine::net::encode_mutate(m);
    return out;
}

struct ClientWorld {
    ClientWorld() {
        engine::log::set_sink([](const engine::log::Record&) {});
        register_protocol(app);
    }
    void receive_update(const engine::Bytes& update) {
        engine::net::buffer_update(receiver, update);
        engine::net::apply_replication(app.world(), receiver,
                                       app.world().resource<NetProtocol>()->replication);
    }
    void receive_mutate(const engine::Bytes& mutate) {
        engine::net::buffer_mutate(receiver, mutate);
        receiver.acks.clear();
        engine::net::apply_replication(app.world(), receiver,
                                       app.world().resource<NetProtocol>()->replication);
    }
    // The frame's interpolation two ticks behind `tick`: it places the characters and drops the history
    // entries it will not read again.
    void interpolate(std::uint32_t tick) {
        app.world().insert_resource(engine::net::InterpolationTimeline{tick - 2, 0.0f, true});
        engine::net::interpolate_confirmed(app.world());
    }
    engine::App app;
    engine::net::ReplicationReceiver receiver;
};

void BM_UpdateBuild64(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(whole_update());
}
BENCHMARK(BM_UpdateBuild64)->Unit(benchmark::kMicrosecond);

void BM_UpdateApply64(benchmark::State& state) {
    const engine::Bytes update = whole_update();
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<ClientWorld>();
        state.ResumeTiming();
        client->receive_update(update);
        state.PauseTiming();
        client.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * update.size()));
}
BENCHMARK(BM_UpdateApply64)->Unit(benchmark::kMicrosecond);

void bare_decode(const engine::Bytes& records, std::vector<wd::movement::WorldPosition>& positions,
                 std::vector<wd::movement::MovementVelocity>& velocities) {
    positions.clear();
    velocities.clear();
    wd::WireReader r(records);
    for (int i = 0; i < characters; ++i) {
        positions.push_back(*wd::decode<wd::movement::WorldPosition>(r));
        velocities.push_back(*wd::decode<wd::movement::MovementVelocity>(r));
    }
}

// Both in one loop; each timed run follows an untimed run of the same work. Each mutate carries a newer
// tick than the one before, as snapshots do, and each is followed (untimed) by the frame's interpolation,
// so the entities' histories stay as long as they are in play. Ticks never go back in play, so after the
// last mutate of the ring a new client starts over from the whole update (untimed).
void BM_MutateApplyOverBareDecode(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const engine::Bytes update = whole_update();
    std::unique_ptr<ClientWorld> client;
    std::vector<Mutate> ring;
    for (std::uint32_t tick = 4; tick < 4 + 256; ++tick) ring.push_back(position_mutate(tick));
    std::size_t next = ring.size();
    const Mutate& records = ring.front();
    std::vector<wd::movement::WorldPosition> positions;
    std::vector<wd::movement::MovementVelocity> velocities;
    const auto timed = [](auto&& run) {
        run();
        const auto start = Clock::now();
        run();
        return Clock::now() - start;
    };
    const auto frame = [&] {
        const Mutate& m = ring[next++];
        const auto start = Clock::now();
        client->receive_mutate(m.message);
        const auto took = Clock::now() - start;
        client->interpolate(m.tick);
        return took;
    };
    Clock::duration apply{}, bare{}, clock{};
    for (auto _ : state) {
        if (next + 2 > ring.size()) {
            client = std::make_unique<ClientWorld>();
            client->receive_update(update);
            next = 0;
        }
        frame();
        apply += frame();
        bare += timed([&] { bare_decode(records.records, positions, velocities); });
        benchmark::DoNotOptimize(positions.data());
        clock += timed([] {});
    }
    // What reading the clock costs comes off both, so the anchor is as fast as the decode alone.
    const double clock_us = std::chrono::duration<double, std::micro>(clock).count();
    const double apply_us = std::chrono::duration<double, std::micro>(apply).count() - clock_us;
    const double bare_us = std::chrono::duration<double, std::micro>(bare).count() - clock_us;
    report_ratio(state, "mutate_apply_us", apply_us, "bare_decode_us", bare_us, 3.0);
    // 30 snapshots a second at 60 frames: half a snapshot per frame.
    state.counters["ms_per_frame_at_30_snapshots"] =
        apply_us / static_cast<double>(state.iterations()) / 1000.0 * 0.5;
    state.counters["target_ms_per_frame"] = 0.1;
}
BENCHMARK(BM_MutateApplyOverBareDecode)->Unit(benchmark::kMicrosecond);

// The anchor on its own: the bare decode above should cost what it costs here.
void BM_BareDecodeAlone64(benchmark::State& state) {
    const Mutate m = position_mutate(4);
    std::vector<wd::movement::WorldPosition> positions;
    std::vector<wd::movement::MovementVelocity> velocities;
    for (auto _ : state) {
        bare_decode(m.records, positions, velocities);
        benchmark::DoNotOptimize(positions.data());
    }
}
BENCHMARK(BM_BareDecodeAlone64)->Unit(benchmark::kMicrosecond);

// What one replicated character costs to keep: the peer's books for one client, and the client's map.
void BM_BytesHeldPerCharacter(benchmark::State& state) {
    test_peer::ReplicationServer peer(1);
    ClientWorld client;
    client.receive_update(*peer.build(server().sim->world(), server().functions(), 2).update);
    for (auto _ : state) benchmark::DoNotOptimize(peer.held_bytes());
    const auto map_bytes = static_cast<double>(client.receiver.entities.held_bytes());
    state.counters["peer_bytes_per_character"] = static_cast<double>(peer.held_bytes()) / characters;
    state.counters["client_map_bytes_per_character"] = map_bytes / characters;
    state.counters["client_marker_bytes_per_character"] =
        static_cast<double>(sizeof(engine::net::Replicated) + sizeof(engine::net::ConfirmedTick));
}
BENCHMARK(BM_BytesHeldPerCharacter);

}  // namespace

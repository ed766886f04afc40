// Costs of the whole fixed tick over the embedded data, driven by scripted bots: the server's tick with a
// crowd in one arena, mages firing across many arenas, 1,000 characters stepping on the Overworld, and the
// 20-tick replay a client runs when the server corrects its character. Every benchmark runs the same
// recorded ticks from the same snapshot on every iteration, and measures a fixed arithmetic yardstick
// between its iterations: `x_anchor` (time / yardstick) moves far less with the machine's load than the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "sim_harness/bots.hpp"
#include "sim_harness/headless.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_subworld04/arena_map.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace {

using namespace sim_harness;
using zandrel_world_data::input::PlayerInput;

constexpr const char* kPlayable[] = {"hammerer", "mage", "zafire", "sorcerer"};
constexpr std::uint16_t kRoomX = 50;
constexpr std::uint16_t kRoomY = 50;

template <class T, class E>
T must(engine::Result<T, E> result) {
    if (!result) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", to_string(result.error()).c_str());
        std::abort();
    }
    return std::move(result).value();
}

// The yardstick: sorting a fixed shuffled array of 4,096 numbers, branchy work on data in the near caches
// like a tick's, so that it feels the machine's load much as a tick does. It is not inlined, so it runs the
// same code whichever benchmark calls it.
[[gnu::noinline]] std::uint64_t yardstick(std::uint64_t seed) {
    static const std::vector<std::uint32_t> shuffled = [] {
        std::vector<std::uint32_t> v(4096);
        std::uint64_t x = 1;
        for (std::uint32_t& n : v) {
            std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            n = static_cast<std::uint32_t>(z ^ (z >> 31));
        }
        return v;
    }();
    static std::vector<std::uint32_t> scratch(shuffled.size());
    std::copy(shuffled.begin(), shuffled.end(), scratch.begin());
    std::sort(scratch.begin(), scratch.end());
    return seed + scratch[seed % scratch.size()];
}

// Times `work` per iteration (after the untimed `prepare`) with the yardstick run right after it, and
// reports the time per `ticks` tick, the yardstick's time and their ratio. Register with UseManualTime.
template <class Prepare, class Work>
void run_anchored(benchmark::State& state, int ticks, Prepare&& prepare, Work&& work) {
    using Clock = std::chrono::steady_clock;
    double work_seconds = 0.0;
    double yardstick_seconds = 0.0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        prepare();
        const auto start = Clock::now();
        work();
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(seed = yardstick(seed));
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(middle - start).count();
        work_seconds += seconds;
        yardstick_seconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(seconds / ticks);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["yardstick_us"] = yardstick_seconds / iterations * 1e6;
    state.counters["x_anchor"] = work_seconds / ticks / yardstick_seconds;
}

struct Crowd {
    std::unique_ptr<HeadlessSim> sim;
    std::vector<BotBinding> bots;

    void tick() {
        feed_bots(*sim, bots);
        sim->step();
    }
};

// The same ticks again and again: the state after the warm-up, and the inputs the bots chose for the
// `count` ticks after it.
struct Recording {
    WorldSnapshot start;
    std::vector<std::vector<PlayerInput>> inputs;  // per tick, in bot order
};

Recording record(Crowd& crowd, int count) {
    Recording r{crowd.sim->capture(), {}};
    for (int i = 0; i < count; ++i) {
        r.inputs.push_back(feed_bots(*crowd.sim, crowd.bots));
        crowd.sim->step();
    }
    return r;
}

void restore(Crowd& crowd, const Recording& recording) {
    if (!crowd.sim->restore(recording.start)) {
        std::fprintf(stderr, "benchmark snapshot does not restore\n");
        std::abort();
    }
}

void play(Crowd& crowd, const Recording& recording) {
    for (const auto& inputs : recording.inputs) {
        for (std::size_t i = 0; i < inputs.size(); ++i)
            crowd.sim->set_input(crowd.bots[i].character, inputs[i]);
        crowd.sim->step();
    }
}

// The ticks every tick benchmark plays from its snapshot after one second of warm-up.
constexpr int kRecordedTicks = 20;

// Warms `crowd` up, records its next ticks and measures them, per tick.
void measure_ticks(benchmark::State& state, Crowd& crowd) {
    for (std::uint32_t i = 0; i < crowd.sim->ticks_per_second(); ++i)
        crowd.tick();  // colliders built, fights on
    const Recording recording = record(crowd, kRecordedTicks);
    run_anchored(
        state, kRecordedTicks, [&] { restore(crowd, recording); }, [&] { play(crowd, recording); });
}

// `count` characters of the four playable kinds on open ground in arena 0, each played by a roaming bot.
Crowd arena_crowd(Form form, int count) {
    Crowd crowd{must(HeadlessSim::create(form)), {}};
    for (int i = 0; i < count; ++i) {
        const auto actor = static_cast<std::uint64_t>(i + 1);
        const engine::Entity e =
            must(crowd.sim->spawn_character({kPlayable[i % 4], actor, actor, static_cast<std::uint8_t>(i % 2),
                                             ArenaPlacement{0, kRoomX, kRoomY, std::nullopt}, false}));
        crowd.bots.push_back({e, ScriptedBot(actor)});
    }
    return crowd;
}

// One authoritative tick with 10, 64 or 200 characters fighting in one arena: the 20 ticks after the first
// second of the fight, from the same snapshot on every iteration.
void BM_AuthoritativeTickOneArena(benchmark::State& state) {
    Crowd crowd = arena_crowd(Form::Authoritative, static_cast<int>(state.range(0)));
    measure_ticks(state, crowd);
    state.counters["characters"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_AuthoritativeTickOneArena)
    ->Arg(10)
    ->Arg(64)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One authoritative tick with 20 mages charging and firing, spread over 1, 10 or 50 arenas, all of whose
// trees and walls stand in the world's colliders that the beams are tested against.
void BM_TwentyMagesFiring(benchmark::State& state) {
    const auto arenas = static_cast<std::uint16_t>(state.range(0));
    Crowd crowd{must(HeadlessSim::create(Form::Authoritative)), {}};
    for (std::uint16_t slot = 0; slot < arenas; ++slot) {
        crowd.sim->world().resource_mut<zandrel_subworld04::Arenas>()->insert(
            zandrel_subworld04::Subworld04Map::from_room(slot, static_cast<std::uint32_t>(kRoomX + slot % 10),
                                                         static_cast<std::uint32_t>(kRoomY + slot / 10)));
    }
    for (int i = 0; i < 20; ++i) {
        const auto actor = static_cast<std::uint64_t>(i + 1);
        const auto slot = static_cast<std::uint16_t>(i % arenas);
        const engine::Entity e = must(crowd.sim->spawn_character(
            {"mage", actor, actor, 0, ArenaPlacement{slot, 0, 0, std::nullopt}, false}));
        crowd.bots.push_back({e, ScriptedBot(actor, BotStyle::Firing)});
    }
    measure_ticks(state, crowd);
    state.counters["arenas"] = static_cast<double>(arenas);
    // Every beam in flight is tested against each of these (the arenas' trees and walls).
    state.counters["colliders"] =
        static_cast<double>(crowd.sim->world()
                                .resource<zandrel_content::derived::WorldCollisionGeometryCatalog>()
                                ->geometries.size());
}
BENCHMARK(BM_TwentyMagesFiring)->Arg(1)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One authoritative tick with 1,000 characters stepping along the Overworld's axes, spread over the map.
void BM_ThousandOverworldSteppers(benchmark::State& state) {
    Crowd crowd{must(HeadlessSim::create(Form::Authoritative)), {}};
    for (int i = 0; i < 1000; ++i) {
        const auto actor = static_cast<std::uint64_t>(i + 1);
        // The middle tile of every room is open ground; rooms are taken in a scattered order.
        const std::int32_t room = (i * 37) % 10000;
        const glm::vec2 c =
            zandrel_subzandrel::world_map::tile_center({(room % 100) * 23 + 11, (room / 100) * 13 + 6});
        const engine::Entity e = must(crowd.sim->spawn_character(
            {kPlayable[i % 4], actor, actor, 0, OverworldPlacement{{c.x, c.y}}, false}));
        crowd.bots.push_back({e, ScriptedBot(actor, BotStyle::Stepper)});
    }
    measure_ticks(state, crowd);
    state.counters["characters"] = 1000;
}
BENCHMARK(BM_ThousandOverworldSteppers)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What a client pays when the server corrects its character: put the state of 20 ticks ago back and
// replay those 20 ticks with the recorded inputs, in the predicting form, with the controlled character
// and 16 remote characters (shown from the server's states, without input) in one arena.
void BM_PredictingReplayTwentyTicks(benchmark::State& state) {
    Crowd crowd{must(HeadlessSim::create(Form::Predicting)), {}};
    const engine::Entity own = must(crowd.sim->spawn_character(
        {"hammerer", 1, 1, 0, ArenaPlacement{0, kRoomX, kRoomY, std::nullopt}, false}));
    crowd.bots.push_back({own, ScriptedBot(1)});
    for (int i = 0; i < 16; ++i) {
        const auto actor = static_cast<std::uint64_t>(i + 2);
        must(crowd.sim->spawn_character(
            {kPlayable[i % 4], actor, actor, 1, ArenaPlacement{0, kRoomX, kRoomY, std::nullopt}, true}));
    }
    for (std::uint32_t i = 0; i < crowd.sim->ticks_per_second(); ++i) crowd.tick();
    const WorldSnapshot confirmed = crowd.sim->capture();
    std::vector<PlayerInput> inputs;
    for (int i = 0; i < 20; ++i) {
        inputs.push_back(crowd.bots.front().bot.next());
        crowd.sim->set_input(own, inputs.back());
        crowd.sim->step();
    }
    // The restore is part of what the client pays, so it is timed; the time is for the whole replay.
    run_anchored(
        state, 1, [] {},
        [&] {
            if (!crowd.sim->restore(confirmed)) std::abort();
            for (const PlayerInput& input : inputs) {
                crowd.sim->set_input(own, input);
                crowd.sim->replay_tick();
            }
        });
    state.counters["characters"] = 17;
}
BENCHMARK(BM_PredictingReplayTwentyTicks)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// Costs of the whole fixed tick over the embedded data, driven by scripted bots: the server's tick with a
// crowd in one arena, mages firing across many arenas, 1,000 characters stepping on the Overworld, and the
// 20-tick replay a client runs when the server corrects its character.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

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

struct Crowd {
    std::unique_ptr<HeadlessSim> sim;
    std::vector<BotBinding> bots;

    void tick() {
        feed_bots(*sim, bots);
        sim->step();
    }
};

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

// One authoritative tick with 10, 64 or 200 characters fighting in one arena.
void BM_AuthoritativeTickOneArena(benchmark::State& state) {
    Crowd crowd = arena_crowd(Form::Authoritative, static_cast<int>(state.range(0)));
    for (int i = 0; i < 60; ++i) crowd.tick();  // colliders built, fights under way
    for (auto _ : state) crowd.tick();
    state.counters["characters"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_AuthoritativeTickOneArena)->Arg(10)->Arg(64)->Arg(200)->Unit(benchmark::kMicrosecond);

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
    for (int i = 0; i < 60; ++i) crowd.tick();
    for (auto _ : state) crowd.tick();
    state.counters["arenas"] = static_cast<double>(arenas);
    // Every beam in flight is tested against each of these (the arenas' trees and walls).
    state.counters["colliders"] =
        static_cast<double>(crowd.sim->world()
                                .resource<zandrel_content::derived::WorldCollisionGeometryCatalog>()
                                ->geometries.size());
}
BENCHMARK(BM_TwentyMagesFiring)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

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
    for (int i = 0; i < 60; ++i) crowd.tick();
    for (auto _ : state) crowd.tick();
    state.counters["characters"] = 1000;
}
BENCHMARK(BM_ThousandOverworldSteppers)->Unit(benchmark::kMicrosecond);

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
    for (int i = 0; i < 60; ++i) crowd.tick();
    const WorldSnapshot confirmed = crowd.sim->capture();
    std::vector<PlayerInput> inputs;
    for (int i = 0; i < 20; ++i) {
        inputs.push_back(crowd.bots.front().bot.next());
        crowd.sim->set_input(own, inputs.back());
        crowd.sim->step();
    }
    for (auto _ : state) {
        if (!crowd.sim->restore(confirmed)) std::abort();
        for (const PlayerInput& input : inputs) {
            crowd.sim->set_input(own, input);
            crowd.sim->replay_tick();
        }
    }
    state.counters["characters"] = 17;
}
BENCHMARK(BM_PredictingReplayTwentyTicks)->Unit(benchmark::kMicrosecond);

}  // namespace

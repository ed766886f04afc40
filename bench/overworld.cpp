// Overworld costs: generating and hashing the world map table (what the build runs), single-tile
// queries, the grass field and landing choice of a room, and 1,000 characters stepping for one tick
// through the registered Overworld systems (and through the bare per-character rules, for comparison).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_subzandrel/game_rules.hpp"
#include "zandrel_subzandrel/landing.hpp"
#include "zandrel_subzandrel/map.hpp"
#include "zandrel_subzandrel/movement_systems.hpp"
#include "zandrel_subzandrel/stamp.hpp"
#include "zandrel_subzandrel/tile_steps.hpp"
#include "zandrel_subzandrel/world_map.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace {

namespace dim = zandrel_map_data::dimensions;
namespace movement = zandrel_subzandrel::movement;
namespace wm = zandrel_subzandrel::world_map;
using zandrel_subzandrel::TileCoord;

// The game's rules at the configured rate.
const zandrel_subzandrel::GameRules& rules() {
    // The rules are built on the first call and kept for the rest of the process, so loading
    // happens once and a reference into the result, such as the one the rules-only benchmark
    // holds, stays valid.
    static const auto built = zandrel_subzandrel::GameRules::load_embedded().value();
    return built;
}

// A small deterministic generator, so every run walks the same tiles.
struct SplitMix {
    // The seed is the starting state itself: SplitMix rng{7} sets this field directly, and equal
    // seeds give equal sequences.
    std::uint64_t state;
    std::uint64_t next() {
        // Only this addition changes the stored state; the lines below mix a copy of it. The
        // unsigned sum wraps by definition, and because the increment is odd, the state passes
        // through all 64-bit values before it repeats.
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

void BM_GenerateWorldMapTable(benchmark::State& state) {
    // Allocated once before the loop, so the timing covers filling the buffer and not obtaining
    // it.
    const auto table = std::make_unique<std::uint8_t[]>(dim::TABLE_BYTES);
    // The extent is part of the span's type, so the count passed here must equal dim::TABLE_BYTES.
    const std::span<std::uint8_t, dim::TABLE_BYTES> bytes(table.get(), dim::TABLE_BYTES);
    for (auto _ : state) {
        zandrel_subzandrel::stamp::fill_table(bytes);
        benchmark::DoNotOptimize(table.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(dim::TABLE_BYTES));
}
BENCHMARK(BM_GenerateWorldMapTable)->Unit(benchmark::kMillisecond);

void BM_MapHash(benchmark::State& state) {
    // The table is fetched inside the timed loop too, so the result covers that call as well as
    // the hash.
    for (auto _ : state) benchmark::DoNotOptimize(wm::table_hash(wm::built_in_table()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(dim::TABLE_BYTES));
}
BENCHMARK(BM_MapHash)->Unit(benchmark::kMillisecond);

void BM_TileQueries(benchmark::State& state) {
    SplitMix rng{1};
    std::vector<TileCoord> tiles(4096);
    // The remainder is taken while the value is still unsigned, so it cannot be negative before
    // the shift by 50: x runs from -50 to 2349 and y from -50 to 1349. Braced initialisers are
    // evaluated left to right, so x always gets the earlier draw.
    for (TileCoord& t : tiles) {
        // A few percent of the tiles lie outside the world.
        t = {static_cast<std::int32_t>(rng.next() % 2400) - 50,
             static_cast<std::int32_t>(rng.next() % 1400) - 50};
    }
    for (auto _ : state) {
        std::uint32_t sum = 0;
        // Stops one short of the end because the pace query also reads tiles[i + 1]: 4096 tiles
        // give 4095 pairs. The two tiles of a pair are drawn independently, so they are seldom
        // neighbours.
        for (std::size_t i = 0; i + 1 < tiles.size(); ++i) {
            sum += wm::is_enterable(tiles[i].x, tiles[i].y) ? 1u : 0u;
            sum += wm::is_walkable(tiles[i].x, tiles[i].y) ? 1u : 0u;
            sum += wm::step_pace_sum(tiles[i], tiles[i + 1]);
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item is a pair with its three queries, not a single query.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(tiles.size() - 1));
}
BENCHMARK(BM_TileQueries);

void BM_RoomGrassWidest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(zandrel_subzandrel::map::room_grass_around(50, 50, 16));
}
BENCHMARK(BM_RoomGrassWidest)->Unit(benchmark::kMicrosecond);

void BM_LandingTileInRoom(benchmark::State& state) {
    // Incremented before use, so the first call gets seed 1 and each later one a new seed; the
    // time is averaged over many choices rather than one repeated case.
    std::uint64_t seed = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(zandrel_subzandrel::jump::landing_tile_in_room(50, 50, ++seed));
}
BENCHMARK(BM_LandingTileInRoom);

// One fixed tick of the predicting Overworld step (tile sets, jumps, portals, contacts, tile steps) and
// the movement integration for 1,000 characters spread over the map, each turning now and then.
void BM_ThousandCharactersStepping(benchmark::State& state) {
    namespace wd = zandrel_world_data;
    constexpr std::size_t count = 1000;
    engine::App app;
    zandrel_subzandrel::add_game_rules(app, rules());
    movement::add_subzandrel_step(app, true);
    // Integration has to follow the tile steps so that it moves each character by the velocity set
    // in the same tick, the order the rules-only loop also keeps.
    app.add_systems(engine::FixedUpdate, engine::system<zandrel_simulation::integrate_movement>().after(
                                             movement::advance_tile_steps));
    engine::World& world = app.world();
    // Seed and order of draws (room x, room y, speed, then directions) match the rules-only
    // benchmark, so both move the same characters in the same way. An extra draw in one of them
    // would break the comparison.
    SplitMix rng{7};
    std::vector<engine::Entity> characters;
    characters.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The centre tile of a random room is always open.
        const auto rx = static_cast<std::int32_t>(rng.next() % 100);
        const auto ry = static_cast<std::int32_t>(rng.next() % 100);
        // A room's origin is its index times 23 by 13 tiles, and 11 and 6 lead to its middle: room
        // (2, 3) gives tile (57, 45).
        const TileCoord tile{rx * 23 + 11, ry * 13 + 6};
        const glm::vec2 centre = wm::tile_center(tile);
        wd::mass::CharacterMass mass;
        // Whole speeds from 3 to 7 tiles per second.
        mass.subzandrel_tiles_per_second = 3.0f + static_cast<float>(rng.next() % 5);
        // The world position and the grid mover's tile must describe the same place, so both come
        // from the one tile.
        characters.push_back(world.spawn_with(
            wd::subworld::SubworldId{1}, wd::input::MovementIntent{}, wd::input::JumpIntent{},
            wd::input::FlyIntent{}, wd::input::PortalIntent{}, wd::input::DeathConfirmIntent{},
            wd::movement::WorldPosition{centre.x, centre.y}, wd::movement::MovementVelocity{},
            wd::subworld::GridMover{tile, std::nullopt, 0, 0}, wd::jump::JumpState{},
            wd::portal::PortalState{}, mass, wd::jump::CanJump{}, wd::portal::CanPortal{}));
    }
    const movement::MovementIntent directions[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, 0}};
    std::uint64_t tick = 0;
    for (auto _ : state) {
        ++tick;
        for (std::size_t i = 0; i < count; ++i) {
            // Staggers the turns: each character draws once in 90 ticks, about 11 of them per
            // tick. On tick 1 these are characters 89, 179 and so on up to 989. The draw may
            // repeat the current direction or pick standing still.
            if ((tick + i) % 90 == 0)
                *world.get_mut<movement::MovementIntent>(characters[i]) = directions[rng.next() % 5];
        }
        app.run_schedule(engine::FixedUpdate);
    }
    // The reported time is for the whole tick, so 1,000 microseconds would mean one microsecond
    // per character.
    state.counters["characters"] = static_cast<double>(count);
}
BENCHMARK(BM_ThousandCharactersStepping)->Unit(benchmark::kMicrosecond);

// The same walk through the bare per-character step rule, without the framework around it.
void BM_ThousandCharactersSteppingRulesOnly(benchmark::State& state) {
    constexpr std::size_t count = 1000;
    const float seconds_per_tick = rules().movement.seconds_per_tick;
    const movement::TileStepRules& step_rules = rules().tile_steps;
    // All of a character's data sits in one record, and the records lie side by side in a vector,
    // so no component lookup enters the timing.
    struct Character {
        movement::GridMover mover;
        movement::WorldPosition position;
        movement::MovementVelocity velocity;
        movement::MovementIntent intent;
        movement::CharacterMass mass;
    };
    SplitMix rng{7};
    std::vector<Character> characters(count);
    // Draws must stay in the order used when spawning in the benchmark above.
    for (Character& c : characters) {
        // The centre tile of a random room is always open.
        const auto rx = static_cast<std::int32_t>(rng.next() % 100);
        const auto ry = static_cast<std::int32_t>(rng.next() % 100);
        c.mover.tile = {rx * 23 + 11, ry * 13 + 6};
        const glm::vec2 centre = wm::tile_center(c.mover.tile);
        c.position = {centre.x, centre.y};
        c.mass.subzandrel_tiles_per_second = 3.0f + static_cast<float>(rng.next() % 5);
    }
    const movement::MovementIntent directions[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, 0}};
    const zandrel_subzandrel::TileSet reserved;
    const zandrel_world_data::subworld::SubworldId overworld{1};
    std::uint64_t tick = 0;
    for (auto _ : state) {
        ++tick;
        for (std::size_t i = 0; i < count; ++i) {
            Character& c = characters[i];
            if ((tick + i) % 90 == 0) c.intent = directions[rng.next() % 5];
            // Character has no jump or portal state, so this measures less work than the
            // registered systems do, not just the same work without the framework.
            movement::advance_tile_step(step_rules, seconds_per_tick, &reserved, overworld, c.intent,
                                        c.position, c.velocity, c.mover, nullptr, nullptr, nullptr, &c.mass);
            // Uses the velocity the step has just written, as the integration system does after
            // the tile steps.
            c.position.x = c.velocity.x * seconds_per_tick + c.position.x;
            c.position.y = c.velocity.y * seconds_per_tick + c.position.y;
        }
        // Makes the compiler treat memory as read here, so the position writes are not dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.counters["characters"] = static_cast<double>(count);
}
BENCHMARK(BM_ThousandCharactersSteppingRulesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

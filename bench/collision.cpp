// Collision costs: one authoritative Collision set (character separation, separation from the world,
// movement blocking) over N built-in characters crowded into one arena with its trees, µs per tick; and the
// narrow-phase pieces it is made of.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_simulation/spatial/blocking.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"
#include "zandrel_simulation/spatial/separation.hpp"
#include "zandrel_subworld04/arena_plugin.hpp"
#include "zandrel_subzandrel/game_rules.hpp"
#include "zandrel_subzandrel/world_map.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace {

namespace sim = zandrel_simulation;
namespace wd = zandrel_world_data;
using zandrel_content::derived::CharacterCollisionGeometryCatalog;
using zandrel_content::derived::CollisionComponentGeometry;

const zandrel_subzandrel::GameDocuments& documents() {
    static const auto loaded = zandrel_subzandrel::GameDocuments::load_embedded().value();
    return loaded;
}

const zandrel_content::manifest::RuntimeContent& content() { return documents().content; }

// The game's rules at the configured rate, the content's collision catalog among them.
const zandrel_subzandrel::GameRules& rules() {
    static const auto built = zandrel_subzandrel::GameRules::from_documents(documents()).value();
    return built;
}

const CharacterCollisionGeometryCatalog& characters() { return rules().collision; }

const CollisionComponentGeometry& body() {
    return characters().character(*wd::identity::CharacterId::from_text("hammerer"))->shapes.front();
}

const CollisionComponentGeometry& trunk() {
    static const auto tree = zandrel_content::derived::prop_collision_geometry(content(), "tree").value();
    return tree.front();
}

// The room of the built-in world with the most trees among the first hundred, so the arena is a wooded one.
zandrel_subworld04::Subworld04Map wooded_arena() {
    std::uint32_t best_x = 0;
    std::uint32_t best_count = 0;
    for (std::uint32_t room_x = 0; room_x < 100; ++room_x) {
        std::uint32_t count = 0;
        for (std::int32_t k = 0; k < 13; ++k) {
            for (std::int32_t n = 0; n < 23; ++n) {
                count += zandrel_subzandrel::world_map::is_tree(static_cast<std::int32_t>(23 * room_x) + n,
                                                                13 * 50 + k);
            }
        }
        if (count > best_count) {
            best_count = count;
            best_x = room_x;
        }
    }
    return zandrel_subworld04::Subworld04Map::from_room(0, best_x, 50);
}

// The velocity each character wants every tick; restored before the set runs so that the blocking has
// the same work on every tick instead of stopping everyone once.
struct WantedVelocity {
    float x = 0.0f;
    float y = 0.0f;
};

void restore_velocities(
    engine::Query<const WantedVelocity&, engine::Mut<wd::movement::MovementVelocity>> movers) {
    for (auto [wanted, velocity] : movers) velocity.unmarked() = {wanted.x, wanted.y};
}

void BM_CollisionSetTick(benchmark::State& state) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    const float spacing = static_cast<float>(state.range(1)) / 10.0f;
    engine::log::Capture quiet;
    engine::App app;
    app.add_plugins(zandrel_subworld04::ArenaPlugin{});
    zandrel_subzandrel::add_game_rules(app, rules());
    const auto arena = wooded_arena();
    state.counters["trees"] = static_cast<double>(arena.trees.size());
    app.world().resource_mut<zandrel_subworld04::Arenas>()->insert(arena);
    app.add_systems(engine::FixedUpdate, engine::chain(engine::system<restore_velocities>(),
                                                       engine::system<sim::separate_overlapping_characters>(),
                                                       engine::system<sim::separate_characters_from_world>(),
                                                       engine::system<sim::block_colliding_movement>())
                                             .in_set(sim::SimulationSet::Collision));

    // A lattice around the arena's centre, everyone walking toward a neighbour, some of them into trees:
    // 0.8 m apart is a crowd in contact (bodies are 0.7 m wide), 3 m apart a spread-out fight.
    engine::World& world = app.world();
    const std::int32_t side = [&] {
        std::int32_t s = 1;
        while (s * s < count) ++s;
        return s;
    }();
    for (std::int32_t i = 0; i < count; ++i) {
        const float x = arena.center.x + spacing * static_cast<float>(i % side - side / 2);
        const float y = arena.center.y + spacing * static_cast<float>(i / side - side / 2);
        const WantedVelocity wanted{(i % 2 == 0) ? 6.0f : -6.0f, (i % 3 == 0) ? 3.0f : 0.0f};
        const engine::Entity e = world.spawn();
        world.insert(e, wd::identity::ActorId{static_cast<std::uint64_t>(i + 1)});
        world.insert(e, wd::identity::SelectedCharacter{"hammerer"});
        world.insert(e, wd::movement::WorldPosition{x, y});
        world.insert(e, wd::movement::BodyFacing::Authored);
        world.insert(e, wd::movement::MovementVelocity{wanted.x, wanted.y});
        world.insert(e, wd::mass::CharacterMass{1.0f, 0.0f, 1.0f, 4.0f, 4.0f});
        world.insert(e, wd::subworld::SubworldId{4});
        world.insert(e, wanted);
    }
    world.run_schedule(engine::FixedUpdate);  // builds the colliders once
    for (auto _ : state) world.run_schedule(engine::FixedUpdate);
}
BENCHMARK(BM_CollisionSetTick)
    ->ArgNames({"characters", "spacing_dm"})
    ->ArgsProduct({{16, 64, 200}, {8, 30}})
    ->Unit(benchmark::kMicrosecond);

void BM_TrianglesOverlap(benchmark::State& state) {
    const bool apart = state.range(0) != 0;
    const float shift = apart ? 2.0f : 0.2f;
    const sim::Triangle a{glm::vec2{0, 0}, glm::vec2{1, 0}, glm::vec2{0, 1}};
    const sim::Triangle b{glm::vec2{shift, shift}, glm::vec2{shift + 1, shift}, glm::vec2{shift, shift + 1}};
    for (auto _ : state) benchmark::DoNotOptimize(sim::triangles_overlap(a, b));
    state.SetLabel(apart ? "apart" : "overlapping");
}
BENCHMARK(BM_TrianglesOverlap)->Arg(0)->Arg(1);

void BM_ComponentSetSeparation(benchmark::State& state) {
    // A character body standing half in a tree trunk (a 17-vertex body against an 11-vertex trunk).
    const sim::PoseTransform tree_pose = sim::PoseTransform::at({0.0f, 0.0f});
    const sim::PoseTransform body_pose = sim::PoseTransform::at({0.3f, -1.55f});
    if (!sim::component_set_separation(std::span(&body(), 1), body_pose, trunk(), tree_pose)) {
        state.SkipWithError("the body does not overlap the trunk");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            sim::component_set_separation(std::span(&body(), 1), body_pose, trunk(), tree_pose));
    }
}
BENCHMARK(BM_ComponentSetSeparation);

void BM_ComponentsOverlapMiss(benchmark::State& state) {
    // The common case of a near miss: boxes touch, shapes do not, so every triangle pair is tried.
    const sim::PoseTransform tree_pose = sim::PoseTransform::at({0.0f, 0.0f});
    const sim::PoseTransform body_pose = sim::PoseTransform::at({0.9f, -1.55f});
    for (auto _ : state)
        benchmark::DoNotOptimize(sim::components_overlap(body(), body_pose, trunk(), tree_pose));
}
BENCHMARK(BM_ComponentsOverlapMiss);

}  // namespace

// The Overworld HUD and arena rebuilds, each one frame of its system on the embedded map and catalog: a
// blink charged to its full reach of 55 tiles (6,161 cells, target 1 ms), a ghost choosing its exit in a
// new room (target 0.5 ms) and an arena slot rebuilt for another room (target 16.7 ms, one frame).
#include <benchmark/benchmark.h>

#include "engine/ecs/ecs.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "zandrel_client/arena/arena.hpp"
#include "zandrel_client/jump_hud/jump_hud.hpp"
#include "zandrel_client/portal_hud/ghost_hud.hpp"

namespace {

using namespace zandrel_client;
using zandrel_world_data::subworld::TileCoord;

constexpr engine::Duration kHudFrame{16'666'667};

// The stores and view the HUD systems read, and one controlled character.
struct HudScene {
    engine::App app;
    engine::Entity me;

    HudScene() {
        engine::add_asset<engine::Mesh>(app);
        engine::add_asset<engine::ColourMaterial>(app);
        engine::add_asset<ground::GroundMaterial>(app);
        app.insert_resource(subzandrel::ActiveView{
            subzandrel::RoomCoord{50, 50}, {1, 1}, zandrel_world_data::subworld::SubworldId{1}});
        app.insert_resource(zandrel_subzandrel::jump::JumpRules::from_ticks_per_second(60));
        app.init_resource<zandrel_subzandrel::jump::OccupiedTiles>();
        me = app.world().spawn_with(
            presentation::RenderedCharacter{}, zandrel_world_data::input::MovementIntent{},
            zandrel_world_data::subworld::GridMover{{50 * 23 + 11, 50 * 13 + 6}, std::nullopt, 0, 0});
    }
    void frame() { app.update_by(kHudFrame); }
};

void report_target(benchmark::State& state, double target_ms) { state.counters["target_ms"] = target_ms; }

// Every frame the charging character stands on the other of two tiles, so the full highlight is rebuilt.
void BM_BlinkHighlightAtFullReach(benchmark::State& state) {
    HudScene scene;
    scene.app.add_systems(engine::Update, engine::system<jump_hud::sync_jump_hud>());
    engine::World& world = scene.app.world();
    const auto& rules = *world.resource<zandrel_subzandrel::jump::JumpRules>();
    zandrel_world_data::jump::JumpState charging;
    charging.class_ = zandrel_world_data::jump::AbilityClass::Magic;
    const std::uint32_t ticks =
        rules.ticks_to_reach(charging.class_, zandrel_world_data::jump::JumpKind::Tiles, 55);
    charging.phase = zandrel_world_data::jump::JumpPhase::Charging{
        ticks, {50 * 23 + 13, 50 * 13 + 6}, 0, zandrel_world_data::jump::JumpKind::Tiles};
    world.insert(scene.me, charging);
    scene.frame();
    // The cells drawn: walkable ones of the diamond's 6,161.
    std::size_t vertices = 0;
    const auto& meshes = *world.resource<engine::AssetStore<engine::Mesh>>();
    for (auto [mesh] : world.query<const engine::Mesh2d&, engine::With<jump_hud::JumpHudHighlight>>())
        vertices += meshes.get(mesh.mesh)->vertex_count();
    if (vertices == 0) {
        state.SkipWithError("no highlight was built");
        return;
    }
    state.counters["cells_drawn"] = static_cast<double>(vertices / 4);
    std::int32_t step = 0;
    for (auto _ : state) {
        ++step;
        world.insert(scene.me, zandrel_world_data::subworld::GridMover{
                                   {50 * 23 + 11 + (step & 1), 50 * 13 + 6}, std::nullopt, 0, 0});
        scene.frame();
    }
    report_target(state, 1.0);
}
BENCHMARK(BM_BlinkHighlightAtFullReach)->Unit(benchmark::kMillisecond);

// Every frame the ghost looks at the other of two rooms while choosing its exit: all room parts rebuilt.
void BM_GhostHudRebuild(benchmark::State& state) {
    HudScene scene;
    scene.app.add_systems(engine::Update, engine::system<portal_hud::sync_ghost_hud>());
    engine::World& world = scene.app.world();
    std::int32_t step = 0;
    for (auto _ : state) {
        ++step;
        const TileCoord room{50 + (step & 1), 50};
        world.insert(scene.me, zandrel_world_data::portal::PortalState{
                                   zandrel_world_data::portal::PortalPhase::ExitPlacing{
                                       {45, 50}, room, {room.x * 23 + 11, room.y * 13 + 6}, 0}});
        scene.frame();
    }
    report_target(state, 0.5);
}
BENCHMARK(BM_GhostHudRebuild)->Unit(benchmark::kMillisecond);

// Every frame arena slot 0 names the other of two rooms: the old arena goes and the new one is drawn.
void BM_ArenaBuild(benchmark::State& state) {
    HudScene scene;
    engine::World& world = scene.app.world();
    zandrel_client::tessary::CharacterAssetLibrary library;
    library.content = zandrel_content::manifest::RuntimeContent::load_embedded().value();
    world.insert_resource(std::move(library));
    world.init_resource<zandrel_subworld04::Arenas>();
    scene.app.add_systems(engine::Update, engine::system<arena::sync_arenas>());
    const engine::Entity instance = world.spawn_with(zandrel_world_data::subworld::ArenaInstance{0, 12, 40});
    scene.frame();
    if (!world.resource<zandrel_subworld04::Arenas>()->contains(0)) {
        state.SkipWithError("the arena was not built");
        return;
    }
    std::uint64_t built = 0;
    std::uint16_t step = 0;
    for (auto _ : state) {
        ++step;
        world.insert(instance, zandrel_world_data::subworld::ArenaInstance{
                                   0, static_cast<std::uint16_t>(12 + (step & 1)), 40});
        scene.frame();
        if (world.resource<zandrel_subworld04::Arenas>()->get(0)->room_x == 12u + (step & 1u)) ++built;
    }
    state.counters["rebuilt_share"] = static_cast<double>(built) / static_cast<double>(state.iterations());
    report_target(state, 16.7);
}
BENCHMARK(BM_ArenaBuild)->Unit(benchmark::kMillisecond);

}  // namespace

// Pose and HUD costs: the post-update pose systems over 1, 16 and 64 characters and still against turning
// gazes; one frame each of a blink highlight at its full reach of 55 tiles (1 ms), a ghost choosing its exit
// in a new room (0.5 ms) and an arena slot rebuilt for another room (16.7 ms, one frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "../apps/client/tests/pose_scene.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "ratio.hpp"
#include "zandrel_client/arena/arena.hpp"
#include "zandrel_client/hammer/hammer_pose.hpp"
#include "zandrel_client/jump_hud/jump_hud.hpp"
#include "zandrel_client/mage/mage.hpp"
#include "zandrel_client/portal_hud/ghost_hud.hpp"
#include "zandrel_client/pose/pose.hpp"
#include "zandrel_client/tessary/character_visual.hpp"

namespace {

using namespace zandrel_client;
using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::combat::HammerAttackPhase;
using zandrel_world_data::combat::HammerAttackState;
using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::MageAttackState;
using zandrel_world_data::combat::WeaponAimState;
using zandrel_world_data::subworld::TileCoord;

// Drives pose and HUD systems frame by frame in small hand-built worlds. Scene holds the cast:
// set_frame writes the component states and run then executes the post-update systems that read
// them, so the two go in that order. HudScene holds one controlled character; its benchmarks add
// one system, replace a component on that character or on an arena entity, and update the app. The
// replaced value alternates between two places, so each timed frame brings a change to react to.
// Set-up stays outside the timed loops.
constexpr engine::Duration kFrame{16'666'667};

using pose_scene::embedded;

using ProjectionStore = engine::AssetStore<projection::ProjectionDepthMaterial>;

// Characters of the cast in turn (the Hammerer and the mage among every three), their visuals built, with
// the pose systems of a game frame's post-update; frame k sets every state from k alone, so each size
// runs the same frames.
struct Scene {
    engine::App app;
    std::vector<engine::Entity> characters;
    // Parallel to characters: keys[i] names the visual of characters[i]. set_frame indexes both
    // with the same i, so they must grow together.
    std::vector<std::string> keys;

    Scene(int n, bool all_systems) {
        const pose_scene::EmbeddedDocuments& d = embedded();
        // The three stores go in before any visual is spawned; run() also dereferences them
        // without a check.
        app.init_resource<engine::AssetStore<engine::Mesh>>();
        app.init_resource<engine::AssetStore<engine::ColourMaterial>>();
        app.init_resource<ProjectionStore>();
        app.insert_resource(d.rules.life);
        app.insert_resource(d.rules.mage_attack);
        app.insert_resource(*hammer::HammerPresentationRules::from_design(d.documents.design.hammer, 60,
                                                                          d.rules.hammer_attack));
        // With a fixed step as long as the frame, update_by(kFrame) amounts to one whole step with
        // no remainder.
        app.world().resource<engine::FixedTime>()->set_timestep(kFrame);
        // The five systems run chained, in a fixed order. Without all_systems the gaze system runs
        // alone, so the others cannot blur the comparison of still and turning eyes.
        if (all_systems)
            app.add_systems(engine::PostUpdate,
                            engine::chain(engine::system<pose::apply_eye_gaze>(),
                                          engine::system<mage::apply_mage_eye_charge>(),
                                          engine::system<mage::sync_mage_beam_visuals>(),
                                          engine::system<pose::apply_character_status_presentation>(),
                                          engine::system<hammer::apply_hammer_pose>()));
        else
            app.add_systems(engine::PostUpdate, engine::system<pose::apply_eye_gaze>());

        const auto ids = d.library.ids();
        engine::World& world = app.world();
        for (int i = 0; i < n; ++i) {
            // Of 16 characters, six are hammerers (0, 3, ... 15), five are mages and five come
            // from the library, whose index wraps when n exceeds its size.
            const std::string key = i % 3 == 0 ? "hammerer"
                                    : i % 3 == 1
                                        ? "mage"
                                        : std::string(ids[static_cast<std::size_t>(i) % ids.size()].text());
            // Rows of eight, two units apart: i = 9 stands at (2, 2). Everyone gets both attack
            // states whatever the key, and set_frame dereferences these components unchecked.
            const engine::Entity e =
                world.spawn_with(engine::Transform::from_xyz(static_cast<float>(i % 8) * 2.0f,
                                                             static_cast<float>(i / 8) * 2.0f, 0.0f),
                                 GazeDirection{1.0f, 0.0f}, WeaponAimState{}, HammerAttackState{},
                                 MageAttackState{}, zandrel_world_data::life::CharacterLifeState::Alive,
                                 zandrel_world_data::status::StatusEffectState{});
            pose_scene::spawn_visual(world, e, key);
            characters.push_back(e);
            keys.push_back(key);
        }
        // One update before any measuring keeps the first pass over new visuals out of the timed
        // loops.
        app.update_by(kFrame);
    }

    // Gazes turn (or stay), mages charge, hammers run through their attack, one in five is knocked down.
    void set_frame(std::uint64_t k, bool turning) {
        engine::World& world = app.world();
        const auto& hammer_rules = embedded().rules.hammer_attack;
        // One whole attack plus 30 ticks of rest. The sum has to name the same four spans as the
        // table below, or the rest changes length.
        const std::uint32_t cycle = hammer_rules.maximum_charge_ticks + hammer_rules.swing_ticks +
                                    hammer_rules.embedded_ticks + hammer_rules.recovery_ticks + 30;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const engine::Entity e = characters[i];
            // Turning gazes move 0.05 radians a frame and neighbours are one radian apart: k = 20,
            // i = 1 gives 2 radians. Still ones keep angle 0, the direction they were spawned
            // with.
            const float a = turning ? 0.05f * static_cast<float>(k) + static_cast<float>(i) : 0.0f;
            *world.get_mut<GazeDirection>(e) = {std::cos(a), std::sin(a)};
            world.get_mut<WeaponAimState>(e)->angle_radians = a;
            // The key decides here, not i % 3, so a library character of the same name is driven
            // too. The charge runs from 0 to 89 and restarts: k = 100 gives 10.
            if (keys[i] == "mage") {
                MageAttackState& m = *world.get_mut<MageAttackState>(e);
                m.phase = MageAttackPhase::Charging;
                m.charge_ticks = static_cast<std::uint32_t>(k % 90);
            }
            if (keys[i] == "hammerer") {
                HammerAttackState& h = *world.get_mut<HammerAttackState>(e);
                // The offset of 37 ticks per index spreads the hammerers over the cycle, so one
                // frame holds a mixture of phases.
                std::uint32_t t = static_cast<std::uint32_t>((k + i * 37) % cycle);
                h.direction = {std::cos(a), std::sin(a)};
                // Repeats the spawn grid and adds 0.8 in x, so i = 9 strikes at (2.8, 2). A change
                // to the spacing above must be made here as well.
                h.impact_point = {static_cast<float>(i % 8) * 2.0f + 0.8f, static_cast<float>(i / 8) * 2.0f};
                const std::pair<HammerAttackPhase, std::uint32_t> spans[] = {
                    {HammerAttackPhase::Charging, hammer_rules.maximum_charge_ticks},
                    {HammerAttackPhase::Swing, hammer_rules.swing_ticks},
                    {HammerAttackPhase::Embedded, hammer_rules.embedded_ticks},
                    {HammerAttackPhase::Recovery, hammer_rules.recovery_ticks}};
                // The values for a t beyond all four spans: idle, with phase_ticks counting from
                // the start of the cycle, not from the start of the rest.
                h.phase = HammerAttackPhase::Idle;
                h.phase_ticks = t;
                // Takes off the length of each span already passed, which leaves the ticks into
                // the current one. If the first two spans were 60 and 10 long, t = 65 would fail
                // the first test, become 5 and land in the swing at tick 5. A t equal to a length
                // starts the next phase at 0.
                for (const auto& [phase, length] : spans) {
                    if (t < length) {
                        h.phase = phase;
                        h.phase_ticks = t;
                        // Written during the charge alone, so the later phases keep the last value
                        // it reached.
                        if (phase == HammerAttackPhase::Charging) h.charge_ticks = t;
                        break;
                    }
                    t -= length;
                }
            }
            // The knockdown moves on every 30 frames: character 0 is down for k = 0 to 29,
            // character 4 for 30 to 59. It repeats after 150 frames, so the wrap at 600 leaves no
            // jump in it.
            world.get_mut<zandrel_world_data::status::StatusEffectState>(e)->knockdowned_ticks =
                (i + k / 30) % 5 == 0 ? 10u : 0u;
        }
    }
    void run() {
        engine::World& world = app.world();
        // Runs the one schedule directly, without the rest of an app update.
        world.run_schedule(engine::PostUpdate);
        // The renderer would take these each frame; unread they would pile up.
        world.resource<engine::AssetStore<engine::Mesh>>()->flush();
        world.resource<engine::AssetStore<engine::ColourMaterial>>()->flush();
        world.resource<ProjectionStore>()->flush();
    }
};

void BM_PosePostUpdate(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), true);
    std::uint64_t k = 0;
    for (auto _ : state) {
        // Writing the states is inside the timed loop, so its cost is part of the result.
        scene.set_frame(k++ % 600, true);
        scene.run();
    }
    state.counters["characters"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PosePostUpdate)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Still pupils cost their placement only; turning ones also re-cut and replace their mesh.
void BM_EyeGazeStillAgainstTurning(benchmark::State& state) {
    Scene still(64, false);
    Scene turning(64, false);
    // Brings the still scene to its resting pose before timing, so its first placement is not
    // counted.
    still.set_frame(0, false);
    still.run();
    constexpr int kBlock = 20;
    std::uint64_t k = 0;
    // Returns the mean microseconds per frame over 20 frames. Both scenes share k: turning takes
    // frames 0 to 19, still 20 to 39, and so on.
    const auto block = [&](Scene& scene, bool turn) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) {
            scene.set_frame(k++ % 600, turn);
            scene.run();
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
               kBlock;
    };
    double still_us = 0.0, turning_us = 0.0;
    for (auto _ : state) {
        // Alternating short blocks lets a slow spell of the machine fall on both sides. Both sums
        // cover equally many blocks, so their ratio is that of single frames.
        turning_us += block(turning, true);
        still_us += block(still, false);
    }
    report_ratio(state, "still_us", still_us, "turning_us", turning_us, 0.2);
}
BENCHMARK(BM_EyeGazeStillAgainstTurning)->Unit(benchmark::kMillisecond);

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
        // Rooms are counted as 23 by 13 tiles, so this is tile (1161, 656), the middle of room
        // (50, 50) in the active view.
        me = app.world().spawn_with(
            presentation::RenderedCharacter{}, zandrel_world_data::input::MovementIntent{},
            zandrel_world_data::subworld::GridMover{{50 * 23 + 11, 50 * 13 + 6}, std::nullopt, 0, 0});
    }
    void frame() { app.update_by(kHudFrame); }
};

// Records the target as a counter beside the measured time; nothing is compared or failed here.
void report_target(benchmark::State& state, double target_ms) { state.counters["target_ms"] = target_ms; }

// Every frame the charging character stands on the other of two tiles, so the full highlight is rebuilt.
void BM_BlinkHighlightAtFullReach(benchmark::State& state) {
    HudScene scene;
    scene.app.add_systems(engine::Update, engine::system<jump_hud::sync_jump_hud>());
    engine::World& world = scene.app.world();
    const auto& rules = *world.resource<zandrel_subzandrel::jump::JumpRules>();
    zandrel_world_data::jump::JumpState charging;
    charging.class_ = zandrel_world_data::jump::AbilityClass::Magic;
    // Asks the rules for the charge that reaches 55 tiles instead of fixing a tick count. A
    // diamond of that reach has 2 * 55 * 56 + 1 = 6,161 cells.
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
    // Without this check an empty highlight would be reported as a very fast one.
    if (vertices == 0) {
        state.SkipWithError("no highlight was built");
        return;
    }
    // Four vertices make one cell, so a fully walkable diamond would have 24,644 vertices.
    state.counters["cells_drawn"] = static_cast<double>(vertices / 4);
    std::int32_t step = 0;
    for (auto _ : state) {
        // Counting up first puts the first timed frame on tile 1162, away from the 1161 of the
        // set-up frame.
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
        // Starts with room 51 and then alternates. The exit tile below is the middle of that room,
        // (1184, 656) for room 51.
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
    // Draws the first arena untimed, so the first timed frame already has an old one to remove.
    scene.frame();
    if (!world.resource<zandrel_subworld04::Arenas>()->contains(0)) {
        state.SkipWithError("the arena was not built");
        return;
    }
    std::uint64_t built = 0;
    std::uint16_t step = 0;
    for (auto _ : state) {
        // Wrapping at 65,536 keeps the alternation, since just the lowest bit is used.
        ++step;
        world.insert(instance, zandrel_world_data::subworld::ArenaInstance{
                                   0, static_cast<std::uint16_t>(12 + (step & 1)), 40});
        scene.frame();
        // Counts the frames whose arena already names the room just inserted. A rebuild arriving a
        // frame late would still show the other room and pull rebuilt_share below 1.
        if (world.resource<zandrel_subworld04::Arenas>()->get(0)->room_x == 12u + (step & 1u)) ++built;
    }
    state.counters["rebuilt_share"] = static_cast<double>(built) / static_cast<double>(state.iterations());
    report_target(state, 16.7);
}
BENCHMARK(BM_ArenaBuild)->Unit(benchmark::kMillisecond);

}  // namespace

// Presentation costs: placing the characters each frame (positions with smoothing, rocking, health bars
// and the camera) over 1 to 256 characters against the same arithmetic on plain arrays; entering and leaving
// the selection screen with the 20 embedded characters (one frame, 16.7 ms); and one UI frame of that screen
// under a rejection banner, the pointer moving to another button every frame (0.3 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/window/keys.hpp"
#include "ratio.hpp"
#include "zandrel_client/presentation/banner.hpp"
#include "zandrel_client/presentation/camera.hpp"
#include "zandrel_client/presentation/camera_view.hpp"
#include "zandrel_client/presentation/character_visuals.hpp"
#include "zandrel_client/presentation/selection.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_subworld04/arena_map.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace zandrel_client::presentation;
using zandrel_client::session::ClientScreen;
using zandrel_client::session::ClientSession;
using zandrel_client::tessary::CharacterAssetLibrary;
using zandrel_world_data::combat::CharacterHealth;
using zandrel_world_data::movement::RunState;
using zandrel_world_data::movement::WorldPosition;

constexpr engine::Duration kFrame{16'666'667};

// The characters as the frame finds them: one local with its tick history, the rest remote and running,
// every one with health and a bar; a correction eases on the local character.
struct Scene {
    engine::App app;
    explicit Scene(int count) {
        app.init_resource<zandrel_client::subzandrel::ActiveView>();
        app.add_systems(
            engine::PostUpdate,
            engine::chain(engine::system<sync_rendered_positions>(), engine::system<apply_run_motion>(),
                          engine::system<update_health_bars>(), engine::system<follow_local_character>()));
        auto& world = app.world();
        world.resource<engine::FixedTime>()->accumulate(kFrame / 2);
        world.spawn_with(engine::Transform{}, PresentationCamera{});
        for (int i = 0; i < count; ++i) {
            const glm::vec2 p{110.0f + static_cast<float>(i % 16), 105.0f + static_cast<float>(i / 16)};
            const engine::Entity e = world.spawn_with(
                RenderedCharacter{}, WorldPosition{p.x, p.y}, PresentedWorldPosition{p},
                engine::Transform::from_xyz(p.x, p.y, 0.0f), zandrel_client::tessary::BodyPivot{{0.1f, 0.4f}},
                RunState{false, true, false}, CharacterHealth{static_cast<float>(i % 10), 10.0f});
            if (i == 0) {
                world.insert(e, zandrel_world_data::input::MovementIntent{});
                world.insert(e, LocalRenderHistory{p, p + glm::vec2{0.05f, 0.0f}});
                world.insert(e, zandrel_network::ClientPositionCorrection{0.3f, 0.0f});
            } else {
                world.insert(e, zandrel_network::RemotePositionExtrapolation{0.02f, 0.01f});
            }
            engine::Transform bar = engine::Transform::from_xyz(-0.4f, 1.05f, 20.0f);
            bar.scale = {0.8f, 0.06f, 1.0f};
            world.spawn_with(HealthBarFill{e}, bar);
        }
    }
    void frame() {
        auto& world = app.world();
        world.resource<engine::VirtualTime>()->advance_by(kFrame);
        app.run_schedule(engine::PostUpdate);
    }
};

// The same work on plain arrays: targets, the eased offset, arena test and depth, the rocking rotation,
// the bar's fill and the camera.
struct PlainCharacter {
    glm::vec2 world, previous, current, extrapolation, presented, offset;
    bool local = false;
    bool running = true;
    float health = 0.0f, maximum = 10.0f;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float bar_x = 0.0f, bar_width = 0.0f;
};

glm::vec3 plain_frame(std::vector<PlainCharacter>& characters, float alpha, float decay, float seconds) {
    const float theta = 0.08f * std::sin(seconds * 2.0f * std::numbers::pi_v<float> * 8.0f);
    const glm::quat rocked = glm::angleAxis(theta, glm::vec3{0.0f, 0.0f, 1.0f});
    glm::vec3 camera{0.0f};
    for (PlainCharacter& c : characters) {
        glm::vec2 t = c.local ? c.previous * (1.0f - alpha) + c.current * alpha : c.world + c.extrapolation;
        c.offset *= decay;
        t += c.offset;
        c.presented = t;
        float z = c.translation.z;
        if (zandrel_subworld04::arena_slot_at(t)) z = -0.1f * t.y;
        c.translation = {t.x, t.y, z};
        c.rotation = c.running ? rocked : glm::quat{1.0f, 0.0f, 0.0f, 0.0f};
        const float f = c.maximum > 0.0f ? std::clamp(c.health / c.maximum, 0.0f, 1.0f) : 0.0f;
        c.bar_x = (1.0f - f) * -0.4f;
        c.bar_width = 0.8f * f;
        if (c.local) camera = {t.x + 0.1f, t.y + 0.4f, 0.0f};
    }
    return camera;
}

void BM_PlaceCharactersAgainstPlainArrays(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Scene scene(count);
    std::vector<PlainCharacter> plain(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        PlainCharacter& c = plain[static_cast<std::size_t>(i)];
        c.world = {110.0f + static_cast<float>(i % 16), 105.0f + static_cast<float>(i / 16)};
        c.previous = c.world;
        c.current = c.world + glm::vec2{0.05f, 0.0f};
        c.extrapolation = {0.02f, 0.01f};
        c.offset = i == 0 ? glm::vec2{0.3f, 0.0f} : glm::vec2{0.0f};
        c.local = i == 0;
        c.health = static_cast<float>(i % 10);
    }
    const float decay = std::exp2(-(1.0f / 60.0f) / 0.2f);
    Clock::duration ours{};
    Clock::duration anchor{};
    float seconds = 0.0f;
    for (auto _ : state) {
        auto start = Clock::now();
        scene.frame();
        ours += Clock::now() - start;

        seconds += 1.0f / 60.0f;
        start = Clock::now();
        benchmark::DoNotOptimize(plain_frame(plain, 0.5f, decay, seconds));
        anchor += Clock::now() - start;
        benchmark::ClobberMemory();
    }
    report_ratio(state, "systems_ms", std::chrono::duration<double, std::milli>(ours).count(), "plain_ms",
                 std::chrono::duration<double, std::milli>(anchor).count(), 3.0);
}
BENCHMARK(BM_PlaceCharactersAgainstPlainArrays)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);

CharacterAssetLibrary embedded_library() {
    auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
    if (!documents) std::abort();
    auto library = zandrel_client::tessary::library_from_documents(*documents);
    if (!library) std::abort();
    return std::move(library).value();
}

ClientSession quiet_session() {
    return ClientSession{
        {"bench", engine::net::SocketAddress::v4(127, 0, 0, 1, 5000), engine::net::NetcodeKey({}), 0},
        std::nullopt,
        7,
        1.0f,
        false,
        {}};
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Builds the screen's previews (every character's visual) and UI tree, then takes it all down again, as
// the screen changes do; the stores drop the freed meshes and materials each round, as a frame's end does.
void BM_SelectionSetupAndCleanup(benchmark::State& state) {
    const engine::log::Sink previous = engine::log::set_sink(engine::log::discarding_sink());
    engine::App app;
    app.add_plugins(engine::RenderPlugin{.headless = true});
    app.add_plugins(zandrel_client::projection::ProjectionDepthPresentationPlugin{});
    app.insert_resource(embedded_library());
    app.insert_resource(CameraView{});
    app.insert_state(ClientScreen::CharacterSelection);
    app.insert_resource(quiet_session());
    app.add_systems(engine::OnEnter(ClientScreen::CharacterSelection), engine::system<setup_selection>());
    app.add_systems(engine::OnExit(ClientScreen::CharacterSelection), engine::system<cleanup_selection>());
    engine::World& world = app.world();
    // The first entry also makes the camera, which stays.
    world.run_schedule(engine::OnEnter(ClientScreen::CharacterSelection));
    world.run_schedule(engine::OnExit(ClientScreen::CharacterSelection));
    const std::size_t before = world.entity_count();
    std::size_t built = 0;
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.run_schedule(engine::OnEnter(ClientScreen::CharacterSelection));
        built = world.entity_count() - before;
        world.run_schedule(engine::OnExit(ClientScreen::CharacterSelection));
        worst = std::max(worst, milliseconds(std::chrono::steady_clock::now() - start));
        state.PauseTiming();
        engine::flush_all_assets(world);
        world.update_messages();
        world.update_messages();
        state.ResumeTiming();
    }
    engine::log::set_sink(previous);
    state.counters["entities"] = static_cast<double>(built);
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 16.7;
}
BENCHMARK(BM_SelectionSetupAndCleanup)->Unit(benchmark::kMillisecond);

// One frame of the UI alone: pointer events and button hits, the screen's input and feedback, layout of
// about a hundred nodes and the draw list, at 1024 × 640. Nothing draws the world here.
void BM_SelectionUiFrameWithBanner(benchmark::State& state) {
    // The banner's text is logged for the player once per set-up.
    const engine::log::Sink previous = engine::log::set_sink(engine::log::discarding_sink());
    engine::App app;
    app.init_resource<engine::AssetStore<engine::Mesh>>();
    app.init_resource<engine::AssetStore<engine::ColourMaterial>>();
    app.init_resource<engine::AssetStore<zandrel_client::projection::ProjectionDepthMaterial>>();
    app.add_plugins(engine::ui::UiPlugin{});
    app.insert_resource(engine::ui::UiViewport{1024.0f, 640.0f, 1.0f});
    app.insert_resource(engine::KeyboardInput{});
    app.insert_resource(embedded_library());
    app.insert_resource(CameraView{});
    app.insert_state(ClientScreen::CharacterSelection);
    app.insert_resource(quiet_session());
    app.init_resource<zandrel_network::JoinRejection>();
    app.add_systems(engine::OnEnter(ClientScreen::CharacterSelection), engine::system<setup_selection>());
    app.add_observer(activate_selection_button);
    app.add_systems(engine::Update, engine::chain(engine::system<handle_selection_input>(),
                                                  engine::system<update_selection_feedback>()));
    // The banner comes as after a rejection; the screen stays, so nothing else changes.
    app.add_systems(engine::Update, engine::system<show_join_rejection>());
    app.world().resource<zandrel_network::JoinRejection>()->text =
        "Größe der Anfrage ungültig: Join abgelehnt, bitte später erneut ausführen.";
    app.update_by(kFrame);
    app.update_by(kFrame);

    engine::World& world = app.world();
    const std::size_t nodes = world.query<const engine::ui::Node&>().count();
    if (world.query<engine::Entity, engine::With<RejectionBanner>>().count() != 1) std::abort();
    std::size_t k = 0;
    for (auto _ : state) {
        // Over the next character button each frame: row of two, ten columns.
        const float x = (static_cast<float>(k % 10) + 0.5f) * 102.4f;
        const float y = static_cast<float>((k / 10) % 2) * 240.0f + 200.0f;
        world.write_message(
            engine::PointerEvent{engine::PointerEvent::Kind::Moved, engine::PointerButton::Left, x, y, {}});
        app.update_by(kFrame);
        ++k;
    }
    engine::log::set_sink(previous);
    // The pointer really reached the buttons: one of them shows hovered.
    std::size_t hovered = 0;
    for (auto [hover] : world.query<const engine::ui::Hovered&>()) hovered += hover.hovered ? 1 : 0;
    if (hovered != 1) std::abort();
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["target_ms"] = 0.3;
}
BENCHMARK(BM_SelectionUiFrameWithBanner)->Unit(benchmark::kMicrosecond);

}  // namespace

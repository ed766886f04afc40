// Presentation costs: entering and leaving the selection screen with the 20 embedded characters (target: one
// frame, 16.7 ms), and one UI frame of that screen with a rejection banner over it, the pointer moving to
// another button every frame (target: 0.3 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/window/keys.hpp"
#include "zandrel_client/presentation/banner.hpp"
#include "zandrel_client/presentation/camera_view.hpp"
#include "zandrel_client/presentation/selection.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace {

using namespace zandrel_client::presentation;
using zandrel_client::session::ClientScreen;
using zandrel_client::session::ClientSession;
using zandrel_client::tessary::CharacterAssetLibrary;

constexpr engine::Duration kFrame{16'666'667};

CharacterAssetLibrary embedded_library() {
    auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
    if (!documents) std::abort();
    auto library = CharacterAssetLibrary::from_content(
        documents->content, documents->tuning.eyes.pupil_area_ratio,
        documents->tuning.eyes.hammerer_collision_radius_ratio, documents->design.mage.pupil_size_ratio,
        documents->design.mage.pupil_edge_clearance_ratio);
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

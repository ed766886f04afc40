// Costs of the client core: the telemetry writer's record beside the bare work it cannot avoid (one
// compact dump, one write, one flush) for a line like the per-second "frames" record; the input chain
// of one frame; the frame statistics with and without a report; the start-up beside the data loading it
// wraps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/temp_dir.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/visibility.hpp"
#include "engine/window/sdl_events.hpp"
#include "ratio.hpp"
#include "zandrel_client/controller/fake_gamepads.hpp"
#include "zandrel_client/frame_stats/frame_stats.hpp"
#include "zandrel_client/input/input_plugin.hpp"
#include "zandrel_client/startup/startup.hpp"
#include "zandrel_telemetry/telemetry.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zandrel_telemetry::json_number;
using zandrel_telemetry::TelemetryWriter;

// The members of a "frames" record, with the floats widened from single precision.
json frames_value() {
    return json{{"fps", json_number(59.94006f)},
                {"average_ms", json_number(16.683332f)},
                {"worst_ms", json_number(21.337f)},
                {"frames", 60},
                {"entities", 10234},
                {"meshes", 412},
                {"materials", 96},
                {"grid_triangles", 251904},
                {"pixels_per_tile", json_number(48.0f)},
                {"trees_far", false},
                {"subworld", "SubworldId(1)"},
                {"window_px", json::array({1024, 640})},
                {"focused", true},
                {"occluded", false},
                {"frame_buckets", json::array({57, 3, 0, 0})}};
}

// A scratch directory for the files written, removed when the benchmark ends.
engine::TemporaryDirectory scratch_directory() {
    return engine::TemporaryDirectory::create_or_none("quillmere-bench-");
}

// Both in one loop, so that the ratio compares runs under the same machine load. The value handed to
// record is copied before its clock starts: building it is the caller's work, as building the complete
// object (with "kind" and "t_ms") is the bare side's. Both files start afresh now and then, so that
// neither grows without bound.
void BM_RecordOverBareDumpWriteFlush(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr std::int64_t kRestartEvery = 20'000;
    const engine::TemporaryDirectory scratch = scratch_directory();
    const json value = frames_value();
    json complete = value;
    complete["kind"] = "frames";
    complete["t_ms"] = zandrel_telemetry::unix_millis();
    const fs::path bare_path = scratch.path() / "bare.jsonl";

    auto writer = TelemetryWriter::create_in(scratch.path(), "client");
    std::FILE* bare = std::fopen(bare_path.c_str(), "w");
    if (!writer || bare == nullptr) {
        state.SkipWithError("the scratch files could not be opened");
        if (bare != nullptr) std::fclose(bare);
        return;
    }
    Clock::duration record_time{};
    Clock::duration bare_time{};
    std::int64_t count = 0;
    for (auto _ : state) {
        if (++count % kRestartEvery == 0) {
            state.PauseTiming();
            writer = TelemetryWriter::create_in(scratch.path(), "client");
            bare = std::freopen(bare_path.c_str(), "w", bare);
            state.ResumeTiming();
            if (!writer || bare == nullptr) {
                state.SkipWithError("the scratch files could not be reopened");
                break;
            }
        }
        json copy = value;
        auto start = Clock::now();
        auto recorded = writer->record("frames", std::move(copy));
        record_time += Clock::now() - start;
        benchmark::DoNotOptimize(recorded);

        start = Clock::now();
        std::string line = complete.dump();
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), bare);
        std::fflush(bare);
        bare_time += Clock::now() - start;
    }
    if (bare != nullptr) std::fclose(bare);
    const double record_ns = std::chrono::duration<double, std::nano>(record_time).count();
    const double bare_ns = std::chrono::duration<double, std::nano>(bare_time).count();
    report_ratio(state, "record_ns", record_ns, "bare_ns", bare_ns, 1.5);
}
BENCHMARK(BM_RecordOverBareDumpWriteFlush)->Unit(benchmark::kMicrosecond);

// ---- Start-up: steps 1 to 22 beside the bare data start-up they wrap ----

// The data layer's loaders and builders called one after another with nothing around them: what every
// client start-up has to do anyway.
bool bare_data_startup() {
    namespace derived = zandrel_content::derived;
    namespace sim = zandrel_simulation;
    auto config = zandrel_configs::load_embedded();
    auto tuning = zandrel_design::load_zandrel_embedded();
    auto design = zandrel_design::load_embedded();
    auto content = zandrel_content::manifest::RuntimeContent::load_embedded();
    if (!config || !tuning || !design || !content) return false;
    const std::uint32_t rate = config->simulation.ticks_per_second;
    auto hammer = derived::HammerCombatGeometry::from_content(*content);
    auto hurt = derived::CharacterHurtGeometryCatalog::from_content(*content);
    auto eyes = derived::MageEyeGeometry::from_content(*content);
    auto collision = derived::CharacterCollisionGeometryCatalog::from_content(*content);
    auto steps = zandrel_subzandrel::movement::TileStepRules::from_ticks_per_second(rate);
    auto tick = config->simulation.tick_duration();
    auto movement = sim::MovementStep::from_ticks_per_second(rate);
    auto exertion = sim::ExertionRules::from_design(rate, tuning->locomotion);
    auto life = sim::CharacterLifeRules::from_design(rate, tuning->health);
    auto aim = sim::WeaponAimRules::from_design(rate, tuning->weapon_aim);
    auto attack = sim::HammerAttackRules::from_design(rate, design->hammer);
    auto mage = sim::MageAttackRules::from_design(rate, design->mage, design->eye_beams);
    auto snapshot = config->network.snapshot_interval_for(rate);
    benchmark::DoNotOptimize(hammer);
    benchmark::DoNotOptimize(hurt);
    benchmark::DoNotOptimize(eyes);
    benchmark::DoNotOptimize(collision);
    return steps && tick && movement && exertion && life && aim && attack && mage && snapshot;
}

// Both in one loop, so the ratio compares runs under the same machine load. The start-up runs with fake
// gamepads, a fixed local-play key and no name lookup, so it measures the start-up's own work.
void BM_RunStartupOverBareDataStartup(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<std::string> arguments{"zandrel_client", "7"};
    const engine::EnvLookup env = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    zandrel_client::startup::StartupSources sources;
    sources.local_key = [] { return zandrel_network::key_from_hex("bench", std::string(64, 'a')); };
    Clock::duration startup_time{};
    Clock::duration bare_time{};
    for (auto _ : state) {
        auto pads = std::make_shared<zandrel_client::controller::FakeGamepadBackend>();
        auto start = Clock::now();
        auto started = zandrel_client::startup::run_startup(arguments, env, 1, sources, pads);
        startup_time += Clock::now() - start;
        if (!started) {
            state.SkipWithError(started.error().diagnostic.c_str());
            break;
        }
        start = Clock::now();
        const bool bare = bare_data_startup();
        bare_time += Clock::now() - start;
        if (!bare) {
            state.SkipWithError("the bare data start-up failed");
            break;
        }
    }
    const double startup_ms = std::chrono::duration<double, std::milli>(startup_time).count();
    const double bare_ms = std::chrono::duration<double, std::milli>(bare_time).count();
    report_ratio(state, "run_startup_ms", startup_ms, "bare_ms", bare_ms, 1.2);
}
BENCHMARK(BM_RunStartupOverBareDataStartup)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- The frame's input chain and the frame statistics ----

namespace {

using engine::KeyCode;

void hold_key(engine::App& app, KeyCode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(code);
    engine::push_event(app.world(), e);
}

bool add_headless_window(benchmark::State& state, engine::App& app) {
    engine::WindowPlugin window;
    window.headless = true;
    if (window.try_build(app)) return true;
    state.SkipWithError("no headless window");
    return false;
}

// One focused frame of the eight input systems with two pads connected, a character controlled and keys
// held; only the Update schedule runs, so nothing else of the frame is counted.
void BM_InputChainFocusedFrameTwoPads(benchmark::State& state) {
    engine::App app;
    if (!add_headless_window(state, app)) return;
    auto pads = std::make_shared<zandrel_client::controller::FakeGamepadBackend>();
    pads->connect(1).set(zandrel_client::controller::PadAxis::RightX, 20000);
    pads->connect(2).set(zandrel_client::controller::PadButton::South, true);
    app.init_resource<zandrel_client::input::ClientInputFocus>();
    app.init_resource<zandrel_network::ClientPlayerInput>();
    app.init_resource<zandrel_client::subzandrel::ViewStep>();
    zandrel_client::subzandrel::ActiveView view;
    view.subworld = zandrel_world_data::subworld::SubworldId{1};
    app.insert_resource(view);
    app.insert_main_thread_resource(zandrel_client::controller::ControllerInput::create(pads).value());
    zandrel_client::input::add_player_input_systems(app);
    app.world().spawn_with(zandrel_world_data::input::MovementIntent{});
    hold_key(app, KeyCode::KeyW);
    hold_key(app, KeyCode::ShiftLeft);
    app.update_by(engine::Duration{16'666'667});
    // Every system must have run: the keys, both pads and the controlled character show in the input.
    const auto& input = app.world().resource<zandrel_network::ClientPlayerInput>()->input;
    if (input.movement.y != 1.0f || input.gaze.x != 1.0f || !input.run.pressed ||
        !input.death_confirm.pressed) {
        state.SkipWithError("the input chain did not run as set up");
        return;
    }
    for (auto _ : state) {
        app.world().run_schedule(engine::Update);
        benchmark::DoNotOptimize(app.world().resource<zandrel_network::ClientPlayerInput>()->input);
    }
    state.counters["target_us"] = 20.0;
}
BENCHMARK(BM_InputChainFocusedFrameTwoPads)->Unit(benchmark::kMicrosecond);

// measure_frames alone (the Last schedule) on a headless app: every frame a report when reporting is
// asked for (10,000 entities with triangles, a "frames" record written and flushed), never otherwise.
void measure_frames_bench(benchmark::State& state, bool reporting) {
    const engine::TemporaryDirectory scratch = scratch_directory();
    engine::App app;
    if (!add_headless_window(state, app)) return;
    zandrel_client::frame_stats::FrameStatsPlugin plugin;
    const std::string dir = scratch.path().string();
    plugin.env = [dir](std::string_view name) -> std::optional<std::string> {
        if (name == "ZANDREL_LOG_DIR") return dir;
        return std::nullopt;
    };
    plugin.build(app);
    if (reporting)
        for (std::uint32_t i = 0; i < 10'000; ++i)
            app.world().spawn_with(zandrel_client::frame_stats::DrawnTriangles{i % 64},
                                   engine::VisibilityState{true, i % 3 != 0});
    app.update_by(engine::Duration{16'666'667});
    auto* telemetry = app.world().resource<zandrel_client::frame_stats::FrameTelemetry>();
    if (!telemetry->writer) {
        state.SkipWithError("no telemetry file");
        return;
    }
    // Interval 0 reports after every frame of positive length; an infinite one never does.
    telemetry->meter.report_interval = reporting ? 0.0f : std::numeric_limits<float>::infinity();
    constexpr std::int64_t kRestartEvery = 20'000;
    std::int64_t count = 0;
    for (auto _ : state) {
        if (reporting && ++count % kRestartEvery == 0) {
            state.PauseTiming();
            auto fresh = TelemetryWriter::create_in(scratch.path(), "client");
            if (fresh) telemetry->writer.emplace(std::move(fresh).value());
            state.ResumeTiming();
        }
        app.world().run_schedule(engine::Last);
    }
    state.counters["target_us"] = reporting ? 167.0 : 5.0;
}
void BM_MeasureFramesPlain(benchmark::State& state) { measure_frames_bench(state, false); }
void BM_MeasureFramesReporting10kEntities(benchmark::State& state) { measure_frames_bench(state, true); }
BENCHMARK(BM_MeasureFramesPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureFramesReporting10kEntities)->Unit(benchmark::kMicrosecond);

}  // namespace

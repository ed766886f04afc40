// Costs of the client core: the telemetry writer's record beside the bare work it cannot avoid (one
// compact dump, one write, one flush) for a line like the per-second "frames" record; the start-up beside
// the data loading it wraps.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zandrel_client/controller/gamepad_backends.hpp"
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
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillmere-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Both in one loop, so that the ratio compares runs under the same machine load. The value handed to
// record is copied before its clock starts: building it is the caller's work, as building the complete
// object (with "kind" and "t_ms") is the bare side's. Both files start afresh now and then, so that
// neither grows without bound.
void BM_RecordOverBareDumpWriteFlush(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr std::int64_t kRestartEvery = 20'000;
    Scratch scratch;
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
    const auto n = static_cast<double>(state.iterations());
    state.counters["record_ns"] = record_ns / n;
    state.counters["bare_ns"] = bare_ns / n;
    state.counters["ratio"] = record_ns / bare_ns;
    state.counters["target_ratio"] = 1.5;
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
    const auto n = static_cast<double>(state.iterations());
    state.counters["run_startup_ms"] = startup_ms / n;
    state.counters["bare_ms"] = bare_ms / n;
    state.counters["ratio"] = startup_ms / bare_ms;
    state.counters["target_ratio"] = 1.2;
}
BENCHMARK(BM_RunStartupOverBareDataStartup)->Unit(benchmark::kMillisecond);

}  // namespace

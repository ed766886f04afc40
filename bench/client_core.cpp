// Costs of the client core: the telemetry writer's record beside the bare work it cannot avoid (one
// compact dump, one write, one flush) for a line like the per-second "frames" record.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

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

}  // namespace

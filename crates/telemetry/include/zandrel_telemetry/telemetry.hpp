// The telemetry file of one run: JSON lines, each object stamped with the wall-clock milliseconds
// ("t_ms") and the caller's kind, members in byte order of their names. Knows nothing of the game.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/output_file.hpp"
#include "engine/core/process.hpp"
#include "engine/core/result.hpp"

namespace zandrel_telemetry {

// Every float goes into a record through here: a single-precision value widens exactly, so the file
// shows its exact value (16.666668f is written 16.666667938232422); a value that is not finite is null.
nlohmann::json json_number(double value);

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Milliseconds since the Unix epoch (whole seconds × 1000 plus the truncated sub-second part); 0 before
// the epoch.
std::uint64_t unix_millis(std::chrono::system_clock::time_point now);
std::uint64_t unix_millis();

// ZANDREL_LOG_DIR exactly as set (an empty value is the working directory), else "logs"; joined with
// "telemetry".
std::filesystem::path telemetry_dir(const engine::EnvLookup& env = engine::process_env);

// What a writer reads from the system, replaceable in tests.
struct Sources {
    WallClock clock = std::chrono::system_clock::now;
    std::uint32_t pid = engine::process_id();
};

// An error of the operating system, or std::errc::illegal_byte_sequence for text that is not UTF-8.
struct IoError {
    std::error_code code;
    std::string message() const { return code.message(); }
    friend bool operator==(const IoError&, const IoError&) = default;
};

class TelemetryWriter {
  public:
    // create_in(telemetry_dir(), prefix).
    static engine::Result<TelemetryWriter, IoError> create(std::string_view prefix, Sources sources = {});
    // Makes `dir` with its missing parents and opens "<prefix>-<unix seconds>-<pid>.jsonl" in it, cutting
    // an existing file of that name to zero length. A symbolic link of that name is not followed.
    static engine::Result<TelemetryWriter, IoError> create_in(const std::filesystem::path& dir,
                                                              std::string_view prefix, Sources sources = {});

    TelemetryWriter(TelemetryWriter&&) noexcept = default;
    TelemetryWriter& operator=(TelemetryWriter&&) noexcept = default;
    TelemetryWriter(const TelemetryWriter&) = delete;
    TelemetryWriter& operator=(const TelemetryWriter&) = delete;

    // Appends one line and hands it to the file before returning. A null value adds nothing to "kind"
    // and "t_ms"; an object's members join them at the top level (and replace them when named so);
    // any other value stands under "value". On failure the bytes already written stay in the file and
    // the writer remains usable.
    engine::Result<void, IoError> record(std::string_view kind, nlohmann::json value);

  private:
    TelemetryWriter(engine::OutputFile file, WallClock clock);

    engine::OutputFile file_;
    WallClock clock_;
};

}  // namespace zandrel_telemetry

// The runtime configuration: simulation tick rate, world-separation speed, snapshot rate, remote
// interpolation ratio and camera view, read from the TOML text built into the program (or a file).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/result.hpp"
#include "engine/reader/error.hpp"

namespace zandrel_configs {

struct SimulationConfig {
    std::uint32_t ticks_per_second = 0;
    float world_separation_meters_per_second = 0.0f;

    // 1 / ticks_per_second seconds in whole nanoseconds (nearest, halves to even); none for 0.
    std::optional<std::chrono::nanoseconds> tick_duration() const;

    friend bool operator==(const SimulationConfig&, const SimulationConfig&) = default;
};

struct NetworkConfig {
    std::uint32_t snapshot_send_hz = 0;
    float remote_interpolation_ratio = 0.0f;

    // 1 / snapshot_send_hz seconds in whole nanoseconds, computed from the snapshot rate alone; none
    // when the rate is 0, above the tick rate or does not divide it.
    std::optional<std::chrono::nanoseconds> snapshot_interval_for(std::uint32_t ticks_per_second) const;

    friend bool operator==(const NetworkConfig&, const NetworkConfig&) = default;
};

struct CameraConfig {
    std::uint32_t view_preset = 0;
    std::uint32_t view_width_tiles = 0;
    std::uint32_t view_height_tiles = 0;

    friend bool operator==(const CameraConfig&, const CameraConfig&) = default;
};

// Values are not checked for range here; the start-up that uses them does.
struct RuntimeConfig {
    SimulationConfig simulation;
    NetworkConfig network;
    CameraConfig camera;

    friend bool operator==(const RuntimeConfig&, const RuntimeConfig&) = default;
};

// Failure of load_file: the system's error reading the file, or the TOML error with the file's text.
struct ConfigFileError {
    std::variant<engine::reader::FileError, engine::reader::SourceError> cause;

    std::string to_string() const;
    friend bool operator==(const ConfigFileError&, const ConfigFileError&) = default;
};

// The embedded document, exactly as built into the program.
std::string_view embedded_text();

// Reads a runtime configuration from TOML text; the error carries the text so it can show the line.
engine::Result<RuntimeConfig, engine::reader::SourceError> parse(std::string_view text);

// parse() of the embedded document.
engine::Result<RuntimeConfig, engine::reader::SourceError> load_embedded();

// Reads the file at `path` (used as given) and parses it.
engine::Result<RuntimeConfig, ConfigFileError> load_file(const std::filesystem::path& path);

}  // namespace zandrel_configs

// The frame statistics: a frame counter in the window's top right corner (F3 toggles it), and the one
// telemetry writer of the client, which takes the "run", "frames" and "hitch" records and every
// TelemetryEvent the rest of the client sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/process.hpp"
#include "engine/ecs/fwd.hpp"
#include "zandrel_client/frame_stats/drawn_triangles.hpp"
#include "zandrel_client/frame_stats/frame_meter.hpp"
#include "zandrel_client/frame_stats/telemetry_event.hpp"
#include "zandrel_telemetry/telemetry.hpp"

namespace zandrel_client::frame_stats {

struct FrameCounterText {};

struct FrameTelemetry {
    std::optional<zandrel_telemetry::TelemetryWriter> writer;  // none when the file could not be made
    FrameMeter meter;
    bool show_counter = true;
    engine::EnvLookup env = engine::process_env;  // for the run record
};

struct WindowState {
    bool occluded = false;
    friend bool operator==(const WindowState&, const WindowState&) = default;
};

struct FrameStatsPlugin {
    // Where the environment and the writer's clock come from; tests replace them.
    engine::EnvLookup env = engine::process_env;
    zandrel_telemetry::Sources sources{};

    void build(engine::App& app) const;
};

// "60 fps  16.7 ms  0.25M tris": whole frames per second, the average frame to a tenth of a millisecond
// and the triangles in millions to two places, each rounded half to even.
std::string counter_text(float fps, float average_ms, std::uint64_t triangles);

}  // namespace zandrel_client::frame_stats

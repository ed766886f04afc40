// The settings a connection start hands to prediction and interpolation: application-wide resources that
// each new connection replaces.
#pragma once

#include <cstdint>

#include "engine/ecs/time.hpp"

namespace engine::net {

// How the client rolls its predicted entity back and eases the drawn position afterwards.
struct PredictionSettings {
    // A confirmed state (or a received input) starts a rollback only when it differs from what was
    // predicted (or used) for its tick.
    bool rollback_only_on_difference = true;
    std::uint32_t max_rollback_ticks = 20;
    // Exponential easing of the drawn position: the remaining offset shrinks by decay_ratio every
    // decay_period, for at most correction_duration.
    float correction_decay_ratio = 0.5f;
    Duration correction_decay_period = std::chrono::milliseconds(200);
    Duration correction_duration = std::chrono::milliseconds(500);
    friend bool operator==(const PredictionSettings&, const PredictionSettings&) = default;
};

// How the two timelines are placed against the server. Error margins and the jitter margin count ticks.
struct TimelineSyncSettings {
    float jitter_multiple = 4.0f;
    float jitter_margin = 1.0f;
    std::uint32_t handshake_pings = 3;
    float error_margin = 1.0f;
    float max_error_margin = 10.0f;
    std::uint32_t consecutive_errors = 3;
    double speedup_factor = 1.05;
    friend bool operator==(const TimelineSyncSettings&, const TimelineSyncSettings&) = default;
};

// How far behind the server's newest state remote entities are drawn.
struct InterpolationSettings {
    Duration min_delay = std::chrono::milliseconds(5);
    // The delay as a multiple of the server's send interval.
    float send_interval_ratio = 1.0f;
    TimelineSyncSettings sync;
    friend bool operator==(const InterpolationSettings&, const InterpolationSettings&) = default;
};

}  // namespace engine::net

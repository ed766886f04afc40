// A telemetry record sent by any part of the client; the frame statistics, owners of the one telemetry
// writer, put each into the telemetry file at the end of the frame in which it was written.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zandrel_client::frame_stats {

struct TelemetryEvent {
    std::string kind;  // a name fixed in the program, such as "rooms"
    nlohmann::json value;
};

}  // namespace zandrel_client::frame_stats

// A soak of two transports over the in-memory link in simulated time: each side sends numbered messages
// on one ordered reliable channel at a steady rate, per frame, or greedily, and checks that the other
// side delivers them exactly once, in order and byte-identical. Shared by the soak tests and benchmarks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/socket.hpp"
#include "engine/net/transport.hpp"

namespace engine::net::soak {

struct SoakSettings {
    MemoryLinkSettings link;
    // Messages each side sends; 0 with a duration: as many as the load gives.
    std::uint64_t messages = 0;
    // Steady load: messages per second per side. Per-frame load: messages each frame. Greedy: send until
    // the window refuses, every frame.
    double per_second = 0.0;
    std::uint32_t per_frame = 0;
    bool greedy = false;
    std::size_t min_size = 1;
    std::size_t max_size = 64;
    // Simulated time after which the run stops (greedy) or gives up (otherwise).
    Duration duration = std::chrono::seconds(600);
    Duration frame = Duration(16'666'667);
    // Wall-clock time after which the run fails rather than hangs.
    std::chrono::steady_clock::duration wall_cap = std::chrono::seconds(120);
    TransportConfig transport;
};

struct SoakResult {
    bool completed = false;  // every message delivered (or, greedy, the duration ran out)
    std::string error;       // a wrong, doubled or missing message, or the wall-clock cap
    Duration simulated{0};
    double wall_seconds = 0.0;
    std::uint64_t delivered[2] = {0, 0};  // messages side i delivered of what the other side sent
    std::uint64_t refusals[2] = {0, 0};
    TransportStats stats[2];
    Duration rtt[2] = {};
    std::uint64_t datagrams = 0;
    std::size_t peak_held_bytes = 0;
    // Greedy: bytes of side 0's messages acknowledged whole in each 10-second window (the transport's
    // goodput), and bytes side 1 handed to the game in order in the same windows.
    std::vector<std::uint64_t> goodput_windows;
    std::vector<std::uint64_t> delivered_windows;
};

SoakResult run_soak(const SoakSettings& settings);
// One line with what a soak prints: delivered counts, datagrams, resends, round-trip time, peak memory.
std::string describe(const SoakResult& result);

}  // namespace engine::net::soak

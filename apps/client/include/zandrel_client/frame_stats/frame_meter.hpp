// The arithmetic of the frame statistics, free of the framework: frames sorted into duration buckets,
// hitches, and a report of rate, average and worst frame once per interval of real time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zandrel_client::frame_stats {

struct FrameReport {
    float fps = 0.0f;
    float average_ms = 0.0f;
    float worst_ms = 0.0f;
    std::uint32_t frames = 0;
    std::array<std::uint32_t, 4> buckets{};  // up to 25 ms, 42 ms, 58 ms, longer
};

struct MeasuredFrame {
    float ms = 0.0f;
    bool hitch = false;  // 100 ms or more
    std::optional<FrameReport> report;
};

class FrameMeter {
  public:
    // Counts one frame of dt seconds. A frame whose dt is negative or not finite enters a bucket (and may
    // be a hitch) but not the averages.
    MeasuredFrame measure(float dt);

    static std::uint32_t bucket_of(float ms);

    float report_interval = 1.0f;  // s
    float elapsed = 0.0f;          // s since the last report
    std::uint32_t frame_count = 0;
    float worst_frame = 0.0f;  // s
    std::array<std::uint32_t, 4> buckets{};
};

}  // namespace zandrel_client::frame_stats

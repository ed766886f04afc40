// Bucket, hitch and report arithmetic in f32, as the telemetry records show it.
#include "zandrel_client/frame_stats/frame_meter.hpp"

#include <cmath>

namespace zandrel_client::frame_stats {

// Counts frame times into four buckets and, once the accepted time reaches report_interval,
// returns a report and starts over. Upper limits belong to the lower bucket, so 25 ms falls in
// bucket 0, and NaN fails all three tests and lands in bucket 3.
std::uint32_t FrameMeter::bucket_of(float ms) {
    if (ms <= 25.0f) return 0;
    if (ms <= 42.0f) return 1;
    if (ms <= 58.0f) return 2;
    return 3;
}

MeasuredFrame FrameMeter::measure(float dt) {
    MeasuredFrame frame;
    frame.ms = dt * 1000.0f;
    ++buckets[bucket_of(frame.ms)];
    frame.hitch = dt >= 0.1f;
    // The bucket is counted by now, so a rejected dt shows in the buckets but not in frame_count.
    if (!std::isfinite(dt) || dt < 0.0f) return frame;
    elapsed += dt;
    ++frame_count;
    if (dt > worst_frame) worst_frame = dt;
    if (!(elapsed > 0.0f) || elapsed < report_interval) return frame;

    FrameReport report;
    const float n = static_cast<float>(frame_count);
    report.fps = n / elapsed;
    report.average_ms = (elapsed / n) * 1000.0f;
    report.worst_ms = worst_frame * 1000.0f;
    report.frames = frame_count;
    report.buckets = buckets;
    elapsed = 0.0f;
    frame_count = 0;
    worst_frame = 0.0f;
    buckets = {};
    frame.report = report;
    return frame;
}

}  // namespace zandrel_client::frame_stats

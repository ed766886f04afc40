// Time synchronisation with the server: the Ping and Pong records, the estimator of round-trip time,
// jitter and the server's tick, and the rule that keeps a timeline on its target (snap when far off,
// run 5 % fast or slow while off for a while). The plugin writes InputTimelineSync and
// InterpolationTimeline each frame and places the fixed clock's tick.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "engine/net/bytes.hpp"
#include "engine/net/errors.hpp"
#include "engine/net/session_settings.hpp"
#include "engine/net/time.hpp"

namespace engine::net {

struct Ping {
    std::uint16_t ping_id = 0;
    friend bool operator==(const Ping&, const Ping&) = default;
};
// The server's answer; processing time is what the server held the ping before answering.
struct Pong {
    std::uint16_t ping_id = 0;
    std::uint64_t processing_time_ns = 0;
    friend bool operator==(const Pong&, const Pong&) = default;
};

Bytes encode_ping(const Ping& ping);
Result<Ping, MessageError> decode_ping(ByteSpan record);
Bytes encode_pong(const Pong& pong);
Result<Pong, MessageError> decode_pong(ByteSpan record);

// Keeps one timeline (a position in ticks) on its target: beyond the largest error it snaps; beyond the
// error margin for `consecutive_errors` checks running it runs faster or slower; within it at speed 1.
class TimelineSteer {
  public:
    enum class Action : std::uint8_t { Keep, Snap };
    // error = target − position, in ticks.
    Action check(double error, const TimelineSyncSettings& settings);
    double speed() const { return speed_; }
    void reset() { *this = TimelineSteer{}; }

  private:
    double speed_ = 1.0;
    std::uint32_t errors_in_a_row_ = 0;
};

// What the client knows of the connection's timing, fed with the pings it sends, the pongs it gets and
// the tick of the newest packet from the server. Times are the layer's instants; ticks are the server's,
// unwrapped to 64 bits from the first one seen.
class TimeSyncEstimator {
  public:
    static constexpr std::size_t max_outstanding_pings = 32;
    static constexpr Duration ping_interval = std::chrono::milliseconds(100);

    TimeSyncEstimator(Duration tick, TimelineSyncSettings settings);

    // The ping to send now, once per interval (the first at once).
    std::optional<Ping> ping_due(Instant now);
    // False when the pong is dropped: unknown or already answered, or a negative round trip, or its ping
    // left before the latest stall (its round trip would measure the stall, not the link).
    bool on_pong(const Pong& pong, Instant now);
    // The client has just come out of a stall: a frame far longer than its usual ones.
    void on_stall(Instant now) { stall_at_ = now; }
    // The tick of the newest packet from the server. Older ticks are ignored; a tick that stays far from
    // the estimate for `far_ticks_to_reanchor` looks in a row re-anchors the estimate and asks for a new
    // handshake (one far look is a late one: the client stalled, or its packets were held).
    static constexpr std::uint32_t far_ticks_to_reanchor = 3;
    void on_server_tick(std::uint32_t tick, Instant now);

    // The handshake is done and the server's tick is known.
    bool ready() const;
    double rtt_seconds() const { return rtt_; }
    double jitter_seconds() const { return jitter_; }
    std::uint32_t pongs() const { return pongs_; }
    std::size_t outstanding() const { return sent_.size(); }
    // The server's tick now, as it is at the server (fractional); only when ready.
    std::optional<double> server_tick(Instant now) const;
    // Where the input timeline belongs: ahead of the server by half the round trip, the jitter
    // multiple × jitter, the jitter margin and one tick.
    std::optional<double> input_target(Instant now) const;
    // Where the interpolation timeline belongs: behind the server state that can have arrived by the
    // interpolation delay and the same jitter terms.
    std::optional<double> interpolation_target(Instant now, Duration interpolation_delay) const;

  private:
    double ticks(Instant now) const;
    double jitter_ticks() const;

    double tick_seconds_;
    TimelineSyncSettings settings_;
    std::uint16_t next_ping_ = 0;
    std::optional<Instant> last_ping_;
    std::deque<std::pair<std::uint16_t, Instant>> sent_;
    double rtt_ = 0.0;
    double jitter_ = 0.0;
    std::uint32_t pongs_ = 0;
    std::uint32_t pongs_needed_;
    // Server tick minus local time in ticks, smoothed; the newest server tick, raw and unwrapped.
    std::optional<double> offset_;
    std::uint32_t last_tick_ = 0;
    std::int64_t unwrapped_tick_ = 0;
    std::uint32_t far_in_a_row_ = 0;
    std::optional<Instant> stall_at_;
};

// Per connection, on the client entity from its establishment.
struct TimeSync {
    TimeSyncEstimator estimator;
    TimelineSteer input;
    TimelineSteer interpolation;
    // The interpolation timeline's position in ticks; it runs on real time at its own speed.
    std::optional<double> interpolation_position;
    // The usual real length of a frame, in seconds (0 before the first): a frame far longer is a stall.
    double frame_seconds = 0.0;
};

// What the timelines are measured with, and who is told when the input timeline snaps (its recorded
// inputs and predictions belong to ticks that no longer line up).
struct TimeSyncConfig {
    Duration tick{16'666'667};
    Duration snapshot_interval{33'333'333};
    std::vector<std::function<void(World&)>> on_input_snap;
};

struct TimeSyncPlugin {
    Duration tick{16'666'667};
    Duration snapshot_interval{33'333'333};
    void build(App& app) const;
};

// Both timelines unsynchronised, the virtual clock back at normal speed.
void unsynchronise(World& world);

// Runs every frame before the fixed ticks: answers pings, takes pongs and the server's tick, sends the
// next ping and steers both timelines.
void update_time_sync(World& world);

}  // namespace engine::net

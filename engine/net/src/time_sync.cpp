// Time synchronisation: the ping records, the estimator, the steering rule and the per-frame system.
#include "engine/net/time_sync.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "engine/net/connection.hpp"
#include "engine/net/replication.hpp"

namespace engine::net {

// Estimates the server's clock from ping round trips and the ticks it reports, then steers a
// client's input and interpolation timelines towards targets built on that estimate.
// update_time_sync() notes stalls, feeds pongs and the newest peer tick to the estimator, sends a
// ping when one is due, and steers once the estimator is ready. TimelineSteer chooses between a
// change of speed and a jump. Input is steered through FixedTime and VirtualTime, while the
// interpolation position lives in TimeSync and is published as a resource. If the estimate is
// given up, both timelines become unsynchronised and speed returns to normal.
Bytes encode_ping(const Ping& ping) {
    Bytes out;
    ByteWriter(out).leb128(ping.ping_id);
    return out;
}

Result<Ping, MessageError> decode_ping(ByteSpan record) {
    ByteReader r(record);
    const auto id = r.leb128(16);
    // Leftover bytes are refused as well as missing ones: a record has to be exactly one ping.
    if (!r.ok() || r.remaining() != 0) return Err(MessageError::MalformedTimeSync);
    return Ping{static_cast<std::uint16_t>(id)};
}

Bytes encode_pong(const Pong& pong) {
    Bytes out;
    ByteWriter w(out);
    w.leb128(pong.ping_id);
    w.leb128(pong.processing_time_ns);
    return out;
}

Result<Pong, MessageError> decode_pong(ByteSpan record) {
    ByteReader r(record);
    const auto id = r.leb128(16);
    const auto processing = r.leb128(64);
    if (!r.ok() || r.remaining() != 0) return Err(MessageError::MalformedTimeSync);
    return Pong{static_cast<std::uint16_t>(id), processing};
}

// The error is target minus position in ticks, so a positive one means the timeline is behind.
// With margins of 1 and 10 and three errors required, 2, 2, 2 changes the speed at the third call,
// 2, 2, 0.5 starts the count over, and 12 snaps at once.
TimelineSteer::Action TimelineSteer::check(double error, const TimelineSyncSettings& settings) {
    const double size = std::fabs(error);
    // Written as a negation so that a NaN error snaps too.
    if (!(size <= settings.max_error_margin)) {
        reset();
        return Action::Snap;
    }
    if (size <= settings.error_margin) {
        errors_in_a_row_ = 0;
        speed_ = 1.0;
        return Action::Keep;
    }
    // Capped at the threshold, so a long run of errors cannot overflow the count. A changed speed
    // stays until the error is back within the small margin.
    errors_in_a_row_ = std::min(errors_in_a_row_ + 1, settings.consecutive_errors);
    // The test for a positive factor also guards the division. A factor of 1.05 runs at 1.05 when
    // behind and at about 0.95 when ahead.
    if (errors_in_a_row_ >= settings.consecutive_errors && settings.speedup_factor > 0.0)
        speed_ = error > 0.0 ? settings.speedup_factor : 1.0 / settings.speedup_factor;
    return Action::Keep;
}

// The tick is at least one nanosecond because later code divides by it, and at least one pong is
// required, so ready() cannot hold before a round trip was measured.
TimeSyncEstimator::TimeSyncEstimator(Duration tick, TimelineSyncSettings settings)
    : tick_seconds_(static_cast<double>(std::max<std::int64_t>(tick.count(), 1)) * 1e-9),
      settings_(settings),
      pongs_needed_(std::max<std::uint32_t>(settings.handshake_pings, 1)) {}

// The first call is due at once; later ones wait for ping_interval. The send time is remembered
// under the id for on_pong() to match.
std::optional<Ping> TimeSyncEstimator::ping_due(Instant now) {
    if (last_ping_ && now - *last_ping_ < ping_interval) return std::nullopt;
    last_ping_ = now;
    const Ping ping{next_ping_++};
    // A pong that never comes must not hold its slot for ever.
    if (sent_.size() >= max_outstanding_pings) sent_.pop_front();
    sent_.emplace_back(ping.ping_id, now);
    return ping;
}

bool TimeSyncEstimator::on_pong(const Pong& pong, Instant now) {
    const auto it =
        std::find_if(sent_.begin(), sent_.end(), [&](const auto& s) { return s.first == pong.ping_id; });
    // A pong that is unknown, repeated or whose slot was given up finds no entry and changes
    // nothing.
    if (it == sent_.end()) return false;
    const Instant sent_at = it->second;
    sent_.erase(it);
    if (stall_at_ && sent_at < *stall_at_) return false;
    const double round_trip = static_cast<double>((now - sent_at).count()) * 1e-9;
    const double sample = round_trip - static_cast<double>(pong.processing_time_ns) * 1e-9;
    // A peer may claim more processing time than the whole round trip: 50 ms measured and 60 ms
    // claimed gives -10 ms, which is refused.
    if (!(sample >= 0.0)) return false;
    if (pongs_ == 0) {
        rtt_ = sample;
        jitter_ = 0.0;
    } else {
        // Jitter comes first because it measures the deviation from the old mean. With a round
        // trip of 40 ms and no jitter, a sample of 48 ms gives a jitter of 1 ms and a round trip
        // of 41 ms.
        jitter_ += (std::fabs(sample - rtt_) - jitter_) / 8.0;
        rtt_ += (sample - rtt_) / 8.0;
    }
    // Stops at the maximum, since wrapping to zero would make the next sample count as the first.
    if (pongs_ < UINT32_MAX) ++pongs_;
    return true;
}

double TimeSyncEstimator::ticks(Instant now) const {
    return static_cast<double>(now.count()) * 1e-9 / tick_seconds_;
}

double TimeSyncEstimator::jitter_ticks() const {
    // The measured jitter is in seconds and is converted; the margin is already in ticks.
    return (settings_.jitter_multiple * jitter_) / tick_seconds_ + settings_.jitter_margin;
}

// The offset is the server's tick minus local time in ticks at arrival: tick 1000 arriving at
// local 400 gives 600. It therefore lags by the one-way delay, which server_tick() adds back.
void TimeSyncEstimator::on_server_tick(std::uint32_t tick, Instant now) {
    if (!offset_) {
        last_tick_ = tick;
        unwrapped_tick_ = tick;
        offset_ = static_cast<double>(unwrapped_tick_) - ticks(now);
        return;
    }
    const std::int32_t step = tick_difference(tick, last_tick_);
    // Repeats are normal here, as the newest peer tick is read again every frame; late, older
    // ticks are dropped too.
    if (step <= 0) return;
    last_tick_ = tick;
    unwrapped_tick_ += step;
    const double sample = static_cast<double>(unwrapped_tick_) - ticks(now);
    if (std::fabs(sample - *offset_) > settings_.max_error_margin) {
        // A lone far sample is left out of the average; a run of them is needed to move the
        // anchor.
        if (++far_in_a_row_ < far_ticks_to_reanchor) return;
        // The server's clock jumped (or a hostile tick): start over from here, unsynchronised.
        far_in_a_row_ = 0;
        offset_ = sample;
        // Makes ready() false until a fresh handshake is done: with 12 pongs counted and 5
        // required, it waits for the 17th.
        pongs_needed_ = pongs_ + std::max<std::uint32_t>(settings_.handshake_pings, 1);
        return;
    }
    far_in_a_row_ = 0;
    *offset_ += (sample - *offset_) / 20.0;
}

bool TimeSyncEstimator::ready() const { return offset_.has_value() && pongs_ >= pongs_needed_; }

std::optional<double> TimeSyncEstimator::server_tick(Instant now) const {
    if (!ready()) return std::nullopt;
    // Half the round trip stands for the one-way delay. Local 400, offset 600 and a round trip of
    // 6 ticks give 1003.
    return ticks(now) + *offset_ + rtt_ / 2.0 / tick_seconds_;
}

std::optional<double> TimeSyncEstimator::input_target(Instant now) const {
    const auto server = server_tick(now);
    if (!server) return std::nullopt;
    // Input has to travel another half round trip and arrive before its tick is run, so jitter and
    // one spare tick are added: 1003 + 3 + 2 + 1 = 1009 for a jitter of 2 ticks.
    return *server + rtt_ / 2.0 / tick_seconds_ + jitter_ticks() + 1.0;
}

std::optional<double> TimeSyncEstimator::interpolation_target(Instant now,
                                                              Duration interpolation_delay) const {
    const auto server = server_tick(now);
    if (!server) return std::nullopt;
    // Taking the half trip off again gives the tick whose data is arriving now. From 1003 that is
    // 1000, and a delay of 6 and a jitter of 2 ticks put the target at 992.
    const double arrived = *server - rtt_ / 2.0 / tick_seconds_;
    const double delay = static_cast<double>(interpolation_delay.count()) * 1e-9 / tick_seconds_;
    return arrived - delay - jitter_ticks();
}

namespace {

// Needs TimeSyncConfig to be present, which update_time_sync() checks before steering. A ratio of
// 2 with snapshots every 50 ms gives 100 ms, unless min_delay is longer.
Duration interpolation_delay(const World& world) {
    const auto* config = world.resource<TimeSyncConfig>();
    const auto* settings = world.resource<InterpolationSettings>();
    const InterpolationSettings fallback;
    const InterpolationSettings& s = settings ? *settings : fallback;
    // A ratio that is NaN or infinite counts as 1, and a negative one as 0.
    const double ratio = std::isfinite(s.send_interval_ratio) ? std::max(0.0f, s.send_interval_ratio) : 1.0;
    const double by_ratio = ratio * static_cast<double>(config->snapshot_interval.count());
    // Limited before the cast, because converting a double outside the integer's range is
    // undefined.
    const auto scaled = Duration(static_cast<std::int64_t>(std::min(by_ratio, 3.6e12)));  // an hour at most
    return std::max(s.min_delay, scaled);
}

TimelineSyncSettings sync_settings(const World& world) {
    const auto* settings = world.resource<InterpolationSettings>();
    return settings ? settings->sync : TimelineSyncSettings{};
}

// Where the input timeline stands once the fixed loop has spent this frame: steering runs in pre-update,
// before the fixed clock takes the frame's time, and without it a long frame reads as that many ticks behind.
double pending_ticks(const World& world, const FixedTime& fixed) {
    const auto* virt = world.resource<VirtualTime>();
    const Duration pending = fixed.overstep() + (virt ? virt->delta() : Duration{0});
    return static_cast<double>(pending.count()) / static_cast<double>(fixed.timestep().count());
}

void steer_input_timeline(World& world, TimeSync& sync, Instant now) {
    const auto target = sync.estimator.input_target(now);
    auto* fixed = world.resource<FixedTime>();
    if (!target || !fixed) return;
    const double pending = pending_ticks(world, *fixed);
    // Positive when the timeline is behind: target 1009, tick count 1004 and 1.5 pending ticks
    // give 3.5.
    const double error = *target - (static_cast<double>(fixed->tick_count()) + pending);
    const TimelineSyncSettings settings = sync_settings(world);
    const bool was_synced = world.resource<InputTimelineSync>()->synced;
    // Too far ahead: going back would simulate and send ticks the server already has again, so the fixed
    // clock stands still until the server's time has caught up to within the margin.
    const bool hold = was_synced && error < -static_cast<double>(settings.max_error_margin);
    // Tested before check(), which would answer such a large error with a snap backwards. The
    // reset lets steering start afresh at normal speed once the hold ends.
    if (hold) {
        sync.input.reset();
    } else if (sync.input.check(error, settings) == TimelineSteer::Action::Snap || !was_synced) {
        sync.input.reset();
        // The fixed loop still adds the pending ticks this frame, so they are taken off first:
        // target 1009.2 with 1.5 pending sets 1007, which stands at 1008.5 after the loop.
        fixed->set_tick_count(saturating_cast<std::uint64_t>(std::floor(*target - pending)));
        if (const auto* config = world.resource<TimeSyncConfig>()) {
            // A hook gets the whole world and could replace the config, so the loop runs over a
            // copy of the list.
            const auto hooks = config->on_input_snap;
            for (const auto& hook : hooks) hook(world);
        }
    }
    const double speed = hold ? 0.0 : sync.input.speed();
    if (auto* virt = world.resource<VirtualTime>()) virt->set_relative_speed(speed);
    auto timeline = world.resource_mut<InputTimelineSync>();
    if (!timeline->synced || timeline->relative_speed != speed) *timeline = InputTimelineSync{true, speed};
}

void steer_interpolation_timeline(World& world, TimeSync& sync, Instant now) {
    const auto target = sync.estimator.interpolation_target(now, interpolation_delay(world));
    if (!target) return;
    const auto* real = world.resource<RealTime>();
    const double frame_ticks =
        real ? real->delta_seconds_f64() /
                   (static_cast<double>(world.resource<TimeSyncConfig>()->tick.count()) * 1e-9)
             : 0.0;
    // The position first moves by this frame's real time at the steered speed, and is then
    // compared with the target for the same moment.
    if (sync.interpolation_position) *sync.interpolation_position += frame_ticks * sync.interpolation.speed();
    // Without a position there is nothing to compare, so the first pass starts directly at the
    // target.
    if (!sync.interpolation_position ||
        sync.interpolation.check(*target - *sync.interpolation_position, sync_settings(world)) ==
            TimelineSteer::Action::Snap) {
        sync.interpolation.reset();
        sync.interpolation_position = *target;
    }
    // Early in a server's life the delay can reach back before tick zero.
    const double position = std::max(0.0, *sync.interpolation_position);
    const double whole = std::floor(position);
    InterpolationTimeline timeline;
    // Narrowing to 32 bits wraps the tick just as the server's own 32-bit counter wraps.
    timeline.tick = static_cast<std::uint32_t>(saturating_cast<std::uint64_t>(whole));
    // Rounding to float could turn a fraction just under one into 1.0, so it is held at the
    // largest float below one.
    timeline.fraction = std::min(static_cast<float>(position - whole), std::nextafter(1.0f, 0.0f));
    timeline.synced = true;
    world.insert_resource(timeline);
}

}  // namespace

// The interpolation tick and fraction are kept and just the flag is cleared. Speed must be
// restored because a hold may have left the virtual clock at zero.
void unsynchronise(World& world) {
    world.insert_resource(InputTimelineSync{false, 1.0});
    if (auto* interpolation = world.resource<InterpolationTimeline>();
        interpolation && interpolation->synced) {
        InterpolationTimeline unsynced = *interpolation;
        unsynced.synced = false;
        world.insert_resource(unsynced);
    }
    if (auto* virt = world.resource<VirtualTime>()) virt->set_relative_speed(1.0);
}

void update_time_sync(World& world) {
    const auto* protocol = world.resource<NetProtocol>();
    const auto* clock = world.resource<NetClock>();
    if (!protocol || !clock || !world.has_resource<TimeSyncConfig>()) return;
    const auto channel = protocol->registry.channel(names::time_sync_channel);
    const auto ping_kind = protocol->registry.message(names::ping);
    const auto pong_kind = protocol->registry.message(names::pong);
    if (!channel || !ping_kind || !pong_kind) return;
    const Instant now = clock->now();
    // Entities are listed before the work starts because steering inserts resources and runs
    // hooks, which may change the world under a running query.
    std::vector<Entity> clients;
    for (auto [e] : world.query<Entity, With<TimeSync>, With<Connected>, With<NetConnection>>())
        clients.push_back(e);
    for (const Entity e : clients) {
        ClientConnection& connection = *world.get<NetConnection>(e)->connection;
        Transport* transport = connection.transport();
        if (!transport) continue;
        // Moved out so that no reference into the world is held while hooks run. This comes after
        // the transport check, as skipping the client later would lose the state; it is put back
        // at the end of the pass.
        TimeSync sync = std::move(*world.get_mut<TimeSync>(e));
        // The round trips of pings that were out during a stall measure the stall, not the link.
        const auto* real = world.resource<RealTime>();
        const double frame = real ? real->delta_seconds_f64() : 0.0;
        const double tick_seconds =
            static_cast<double>(world.resource<TimeSyncConfig>()->tick.count()) * 1e-9;
        // With an average frame and a tick of 16 ms each, a frame above 48 ms is a stall. The
        // first frame has no average to be judged by.
        if (sync.frame_seconds > 0.0 && frame > 2.0 * sync.frame_seconds + tick_seconds)
            sync.estimator.on_stall(now);
        // Updated after the test, so a long frame is not measured against an average it has
        // already raised.
        sync.frame_seconds =
            sync.frame_seconds > 0.0 ? sync.frame_seconds + (frame - sync.frame_seconds) / 8.0 : frame;
        while (auto message = connection.receive(*channel)) {
            if (message->kind == *pong_kind) {
                if (auto pong = decode_pong(message->record)) sync.estimator.on_pong(*pong, now);
            } else if (message->kind == *ping_kind) {
                if (auto ping = decode_ping(message->record))
                    connection.send(*channel, *pong_kind, encode_pong({ping->ping_id, 0}));
            }
        }
        if (const auto tick = transport->peer_tick()) sync.estimator.on_server_tick(*tick, now);
        if (const auto ping = sync.estimator.ping_due(now))
            connection.send(*channel, *ping_kind, encode_ping(*ping));
        // Pongs and the peer tick have been taken in by now, so steering uses this frame's
        // estimate.
        if (sync.estimator.ready()) {
            steer_input_timeline(world, sync, now);
            steer_interpolation_timeline(world, sync, now);
        } else if (world.resource<InputTimelineSync>()->synced) {
            // The estimate was given up (the server's tick jumped): hold still until it stands again.
            unsynchronise(world);
            sync.input.reset();
            sync.interpolation.reset();
            sync.interpolation_position.reset();
        }
        // A snap hook may have despawned the entity, leaving nowhere to store the state.
        if (world.alive(e)) *world.get_mut<TimeSync>(e) = std::move(sync);
    }
}

void TimeSyncPlugin::build(App& app) const {
    World& world = app.world();
    world.insert_resource(TimeSyncConfig{tick, snapshot_interval, {}});
    world.init_resource<InputTimelineSync>();
    world.init_resource<InterpolationTimeline>();
    // Every establishment starts unsynchronised at normal speed.
    app.add_observer([](Observed<ConnectionEstablished> established, World& w) {
        // The observer sees every established connection, but just those with a NetClient have a
        // timeline to steer.
        if (!w.has<NetClient>(established.target())) return;
        const auto* config = w.resource<TimeSyncConfig>();
        const auto* settings = w.resource<InterpolationSettings>();
        const TimelineSyncSettings sync = settings ? settings->sync : TimelineSyncSettings{};
        // A new estimator starts without offset or round trips, so nothing measured on an earlier
        // connection is carried over.
        w.insert(established.target(), TimeSync{TimeSyncEstimator(config->tick, sync), {}, {}, std::nullopt});
        unsynchronise(w);
    });
    app.add_systems(PreUpdate, system<update_time_sync>());
}

}  // namespace engine::net

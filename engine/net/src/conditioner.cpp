// The link conditioner's per-datagram draw: state switch, loss, then a whole-millisecond delay.
#include "engine/net/conditioner.hpp"

#include <chrono>

namespace engine::net {

LinkConditioner::LinkConditioner(LinkConditionerConfig config, std::uint64_t seed)
    : config_(config), rng_(seed) {}

double LinkConditioner::uniform() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }

void LinkConditioner::push(Datagram datagram, Instant now) {
    const float switch_probability = bad_ ? config_.bad_to_good : config_.good_to_bad;
    if (uniform() < switch_probability) bad_ = !bad_;
    if (uniform() < (bad_ ? config_.loss_bad : config_.loss_good)) return;

    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::int64_t delay_ms = duration_cast<milliseconds>(config_.latency).count();
    const std::int64_t jitter_ms = duration_cast<milliseconds>(config_.jitter).count();
    if (jitter_ms > 0) {
        // Uniform whole milliseconds in [-jitter, +jitter).
        const auto span = static_cast<std::uint64_t>(2 * jitter_ms);
        delay_ms += static_cast<std::int64_t>(rng_() % span) - jitter_ms;
    }
    if (held_.size() >= max_held) return;
    const Instant ready = delay_ms > 0 ? now + milliseconds(delay_ms) : now;
    held_.emplace(ready, std::move(datagram));
}

std::optional<Datagram> LinkConditioner::pop(Instant now) {
    if (held_.empty() || held_.begin()->first > now) return std::nullopt;
    Datagram d = std::move(held_.begin()->second);
    held_.erase(held_.begin());
    return d;
}

std::optional<Datagram> ConditionedSocket::receive(Instant now) {
    while (auto d = inner_->receive(now)) conditioner_.push(std::move(*d), now);
    return conditioner_.pop(now);
}

}  // namespace engine::net

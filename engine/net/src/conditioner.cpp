// The link conditioner: its settings as a link model, and a socket wrapper that conditions receiving.
#include "engine/net/conditioner.hpp"

namespace engine::net {

// Drops or delays received datagrams by a link model filled once from the settings, with draws
// that start from the seed. push() holds a datagram until its drawn delay has passed, and pop()
// releases one that is due.
LinkConditioner::LinkConditioner(LinkConditionerConfig config, std::uint64_t seed)
    : config_(config), draws_(seed) {
    model_.latency = config.latency;
    model_.jitter = config.jitter;
    model_.jitter_kind = LinkModel::Jitter::AroundInWholeMilliseconds;
    model_.loss_good = config.loss_good;
    model_.loss_bad = config.loss_bad;
    model_.good_to_bad = config.good_to_bad;
    model_.bad_to_good = config.bad_to_good;
}

void LinkConditioner::push(Datagram datagram, Instant now) {
    std::array<Duration, 2> delays{};
    // A draw of 0 loses the datagram; otherwise the first delay sets when it is due.
    if (draws_.draw(model_, delays) == 0) return;
    held_.hold(std::move(datagram), now + delays[0]);
}

std::optional<Datagram> LinkConditioner::pop(Instant now) { return held_.release(now); }

std::optional<Datagram> ConditionedSocket::receive(Instant now) {
    while (auto d = inner_->receive(now)) conditioner_.push(std::move(*d), now);
    // The inner socket is emptied first, so each delay counts from this call's now. One datagram
    // at most is returned, so callers repeat until nothing comes.
    return conditioner_.pop(now);
}

}  // namespace engine::net

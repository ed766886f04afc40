// The one link simulator behind the in-memory network and the link conditioner: per datagram a switch
// between a good and a bad state, a loss draw, a duplication draw and a delay per copy; held datagrams
// leave in the order of their ready instants (then in the order they came).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>

#include "engine/net/time.hpp"

namespace engine::net {

struct LinkModel {
    // How jitter spreads the delay: a uniform extra in [0, jitter) to the nanosecond, or a uniform whole
    // number of milliseconds in [−jitter, +jitter) with latency and jitter counted in whole milliseconds.
    enum class Jitter : std::uint8_t { Added, AroundInWholeMilliseconds };

    Duration latency{0};
    Duration jitter{0};
    Jitter jitter_kind = Jitter::Added;
    double loss_good = 0.0;
    double loss_bad = 0.0;
    double good_to_bad = 0.0;
    double bad_to_good = 0.0;
    double duplication = 0.0;
};

// The random side of a link: one seeded generator and the loss state it walks.
class LinkDraws {
  public:
    explicit LinkDraws(std::uint64_t seed) : rng_(seed) {}
    // How many copies of one datagram arrive (0, 1 or 2), each after its own delay.
    std::size_t draw(const LinkModel& model, std::array<Duration, 2>& delays);
    bool in_bad_state() const { return bad_; }

  private:
    double uniform() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }
    Duration delay(const LinkModel& model);
    std::mt19937_64 rng_;
    bool bad_ = false;
};

// Datagrams held until their ready instant; a full line drops what comes rather than growing.
template <typename Item>
class DelayLine {
  public:
    explicit DelayLine(std::size_t capacity) : capacity_(capacity) {}
    bool hold(Item item, Instant ready) {
        if (held_.size() >= capacity_) return false;
        held_.emplace(ready, std::move(item));
        return true;
    }
    // The item with the earliest ready instant once that instant has come.
    std::optional<Item> release(Instant now) {
        if (held_.empty() || held_.begin()->first > now) return std::nullopt;
        Item item = std::move(held_.begin()->second);
        held_.erase(held_.begin());
        return item;
    }
    std::size_t size() const { return held_.size(); }

  private:
    std::size_t capacity_;
    std::multimap<Instant, Item> held_;
};

}  // namespace engine::net

// A seedable link conditioner with a two-state (Gilbert-Elliott) loss model: it drops, delays and so
// reorders the datagrams a socket receives, and releases them in the order of their ready instants. It
// is the link simulator with whole-millisecond jitter around the latency and no duplication.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>

#include "engine/net/link.hpp"
#include "engine/net/socket.hpp"

namespace engine::net {

struct LinkConditionerConfig {
    Duration latency{0};
    Duration jitter{0};
    float loss_good = 0.0f;
    float loss_bad = 0.0f;
    float good_to_bad = 0.0f;
    float bad_to_good = 0.0f;

    friend bool operator==(const LinkConditionerConfig&, const LinkConditionerConfig&) = default;
};

class LinkConditioner {
  public:
    // Datagrams held at once; beyond this a flood is dropped rather than buffered without end.
    static constexpr std::size_t max_held = 4096;

    explicit LinkConditioner(LinkConditionerConfig config, std::uint64_t seed = std::random_device{}());

    const LinkConditionerConfig& config() const { return config_; }
    bool in_bad_state() const { return draws_.in_bad_state(); }
    std::size_t held() const { return held_.size(); }

    // Conditions one received datagram: it is dropped or held until its ready instant.
    void push(Datagram datagram, Instant now);
    // The held datagram with the earliest ready instant once that instant has come.
    std::optional<Datagram> pop(Instant now);

  private:
    LinkConditionerConfig config_;
    LinkModel model_;
    LinkDraws draws_;
    DelayLine<Datagram> held_{max_held};
};

// Applies a conditioner to what an inner socket receives; what it sends passes unchanged.
class ConditionedSocket final : public DatagramSocket {
  public:
    ConditionedSocket(std::unique_ptr<DatagramSocket> inner, LinkConditioner conditioner)
        : inner_(std::move(inner)), conditioner_(std::move(conditioner)) {}
    SocketAddress local_address() const override { return inner_->local_address(); }
    void send(Instant now, const SocketAddress& to, ByteSpan data) override { inner_->send(now, to, data); }
    std::optional<Datagram> receive(Instant now) override;

  private:
    std::unique_ptr<DatagramSocket> inner_;
    LinkConditioner conditioner_;
};

}  // namespace engine::net

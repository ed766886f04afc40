// Datagram sockets behind one interface: non-blocking UDP, and a seeded in-memory network on which a
// client and a peer run in one thread on simulated time (latency, jitter, loss, duplication, reordering).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/result.hpp"
#include "engine/net/address.hpp"
#include "engine/net/bytes.hpp"
#include "engine/net/link.hpp"
#include "engine/net/time.hpp"

namespace engine::net {

struct Datagram {
    SocketAddress from;
    Bytes data;
};

// Largest datagram any socket of ours hands out; longer ones are cut off by the system and then fail
// their authentication, so nothing longer is ever needed.
inline constexpr std::size_t max_datagram_size = 1500;

class DatagramSocket {
  public:
    virtual ~DatagramSocket() = default;
    virtual SocketAddress local_address() const = 0;
    // Best effort, like UDP: a datagram that cannot be sent is lost.
    virtual void send(Instant now, const SocketAddress& to, ByteSpan data) = 0;
    // The next datagram that has arrived by now, without waiting.
    virtual std::optional<Datagram> receive(Instant now) = 0;
};

// A non-blocking UDP socket. Binding port 0 picks a free port; local_address() then reports it.
class UdpSocket final : public DatagramSocket {
  public:
    static engine::Result<std::unique_ptr<UdpSocket>, std::string> bind(const SocketAddress& address);
    ~UdpSocket() override;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    SocketAddress local_address() const override { return local_; }
    void send(Instant now, const SocketAddress& to, ByteSpan data) override;
    std::optional<Datagram> receive(Instant now) override;

  private:
    UdpSocket(int fd, SocketAddress local) : fd_(fd), local_(local) {}
    int fd_;
    SocketAddress local_;
};

struct MemoryLinkSettings {
    Duration latency{0};
    // Each datagram's delay is latency plus a uniform extra in [0, jitter); unequal delays reorder.
    Duration jitter{0};
    double loss = 0.0;
    double duplication = 0.0;
    std::uint64_t seed = 1;
    // Datagrams on their way to one socket; beyond this the link drops, as a full queue would.
    std::size_t max_in_flight = 1 << 16;
};

class MemorySocket;

// Every datagram sent through a socket of this network arrives at the socket bound to its destination
// after the link's delay, or is lost, or arrives twice; the same seed gives the same run. Each socket has
// its own queue, so receiving costs the same however much is on its way elsewhere.
class MemoryNetwork : public std::enable_shared_from_this<MemoryNetwork> {
  public:
    static std::shared_ptr<MemoryNetwork> create(MemoryLinkSettings settings);
    // Binds a socket to address; fails when it is taken.
    engine::Result<std::unique_ptr<MemorySocket>, std::string> bind(const SocketAddress& address);
    MemoryLinkSettings& settings() { return settings_; }
    std::uint64_t datagrams_sent() const { return sent_; }

  private:
    friend class MemorySocket;
    using Inbox = DelayLine<Datagram>;
    explicit MemoryNetwork(MemoryLinkSettings settings) : settings_(settings), draws_(settings.seed) {}
    void deliver(Instant now, const SocketAddress& from, const SocketAddress& to, ByteSpan data);
    void release(const SocketAddress& at);

    MemoryLinkSettings settings_;
    LinkDraws draws_;
    std::map<SocketAddress, std::shared_ptr<Inbox>> bound_;
    std::uint64_t sent_ = 0;
};

class MemorySocket final : public DatagramSocket {
  public:
    ~MemorySocket() override;
    SocketAddress local_address() const override { return local_; }
    void send(Instant now, const SocketAddress& to, ByteSpan data) override;
    std::optional<Datagram> receive(Instant now) override;

  private:
    friend class MemoryNetwork;
    MemorySocket(std::shared_ptr<MemoryNetwork> network, SocketAddress local,
                 std::shared_ptr<DelayLine<Datagram>> inbox)
        : network_(std::move(network)), local_(local), inbox_(std::move(inbox)) {}
    std::shared_ptr<MemoryNetwork> network_;
    SocketAddress local_;
    std::shared_ptr<DelayLine<Datagram>> inbox_;
};

}  // namespace engine::net

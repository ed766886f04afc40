// The server side of the secure connection for tests: checks connection requests (version, protocol
// id, expiry, decryption, its own address listed, token reuse, already connected), denies or
// challenges, accepts responses into client slots, keeps them alive and times them out.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/net/netcode.hpp"
#include "engine/net/socket.hpp"
#include "engine/net/time.hpp"

namespace test_peer {

using engine::net::Bytes;
using engine::net::ByteSpan;
using engine::net::Duration;
using engine::net::Instant;
using engine::net::SocketAddress;

struct NetcodeServerConfig {
    explicit NetcodeServerConfig(const engine::net::NetcodeKey& connection_key) : key(connection_key) {}

    std::uint64_t protocol_id = 0;
    engine::net::NetcodeKey key;
    std::uint32_t max_clients = 4;
    Duration packet_interval = std::chrono::milliseconds(100);
};

struct ServerEvent {
    enum class Kind { Connected, Disconnected } kind;
    std::uint32_t client_index;
    std::uint64_t client_id;
};

class NetcodeServer {
  public:
    // The socket must be bound to a loopback address; anything else is refused.
    static std::unique_ptr<NetcodeServer> create(const NetcodeServerConfig& config,
                                                 std::unique_ptr<engine::net::DatagramSocket> socket);

    // unix_seconds is the wall clock the token expiry is checked against.
    void update(Instant now, std::uint64_t unix_seconds);
    bool send_payload(Instant now, std::uint32_t client_index, ByteSpan payload);
    std::optional<Bytes> receive_payload(std::uint32_t client_index);
    void disconnect(Instant now, std::uint32_t client_index);
    void send_denied(Instant now, std::uint32_t client_index, const engine::net::netcode::Denied& denied);

    std::vector<std::uint32_t> connected_clients() const;
    std::optional<std::uint64_t> client_id(std::uint32_t client_index) const;
    std::deque<ServerEvent>& events() { return events_; }
    SocketAddress address() const { return socket_->local_address(); }
    // Requests refused or dropped, by reason, for tests that check which check fired.
    const std::map<std::string, int>& drops() const { return drops_; }

  private:
    NetcodeServer(NetcodeServerConfig config, std::unique_ptr<engine::net::DatagramSocket> socket);

    struct Pending {
        engine::net::netcode::Key send_key{};
        engine::net::netcode::Key receive_key{};
        std::uint32_t timeout_seconds = 0;
        Instant last_seen{0};
        std::uint64_t sequence = 0;
    };
    struct Slot {
        bool connected = false;
        SocketAddress address;
        std::uint64_t client_id = 0;
        engine::net::netcode::Key send_key{};
        engine::net::netcode::Key receive_key{};
        std::uint32_t timeout_seconds = 0;
        Instant last_receive{0};
        Instant last_send{0};
        std::uint64_t sequence = 0;
        engine::net::netcode::ReplayProtection replay;
        std::deque<Bytes> payloads;
    };

    void process(Instant now, std::uint64_t unix_seconds, const engine::net::Datagram& datagram);
    void process_request(Instant now, std::uint64_t unix_seconds, const engine::net::Datagram& datagram);
    void process_response(Instant now, const SocketAddress& from,
                          const engine::net::netcode::OpenedPacket& packet);
    void deny(Instant now, const SocketAddress& to, const engine::net::netcode::Key& key,
              std::uint64_t& sequence, const engine::net::netcode::Denied& denied);
    void send_to_slot(Instant now, Slot& slot, engine::net::netcode::PacketType type, ByteSpan body);
    void drop(const std::string& reason) { ++drops_[reason]; }
    std::optional<std::uint32_t> slot_by_address(const SocketAddress& address) const;
    std::optional<std::uint32_t> slot_by_id(std::uint64_t client_id) const;
    void free_slot(std::uint32_t index);

    NetcodeServerConfig config_;
    std::unique_ptr<engine::net::DatagramSocket> socket_;
    engine::net::netcode::Key challenge_key_{};
    std::uint64_t challenge_sequence_ = 0;
    std::map<SocketAddress, Pending> pending_;
    // Tag of each token seen, with the address that first used it.
    std::map<std::array<std::uint8_t, 16>, SocketAddress> used_tokens_;
    std::vector<Slot> slots_;
    std::deque<ServerEvent> events_;
    std::map<std::string, int> drops_;
};

}  // namespace test_peer

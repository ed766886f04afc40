// The client side of the secure connection: builds its own connect token, runs the handshake (request,
// challenge, response), then exchanges sealed payloads and keep-alives until it disconnects or times out.
// Driven by explicit update(now) calls with injected time and socket.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>

#include "engine/net/netcode.hpp"
#include "engine/net/socket.hpp"
#include "engine/net/time.hpp"

namespace engine::net {

enum class ClientState : std::int8_t {
    TokenExpired = -6,
    InvalidToken = -5,
    TimedOut = -4,
    ResponseTimedOut = -3,
    RequestTimedOut = -2,
    Denied = -1,
    Disconnected = 0,
    SendingRequest = 1,
    SendingResponse = 2,
    Connected = 3,
};

// What the rest of the game sees of the connection.
enum class ConnectionStatus { Connecting, Connected, Disconnected };

std::string_view client_state_name(ClientState state);

// Made from its key: a configuration without one does not compile.
struct NetcodeClientConfig {
    explicit NetcodeClientConfig(const NetcodeKey& connection_key) : key(connection_key) {}

    std::uint64_t protocol_id = 0;
    NetcodeKey key;
    std::uint64_t client_id = 0;
    SocketAddress server;
    Duration packet_interval = std::chrono::milliseconds(100);
    std::uint32_t timeout_seconds = 3;
    std::uint32_t token_expiry_seconds = 30;
    int disconnect_packets = 10;

    // Every field but the key, which shows as "NetcodeKey(<hidden>)".
    friend std::ostream& operator<<(std::ostream& out, const NetcodeClientConfig& c);
};

class NetcodeClient {
  public:
    // Payloads received and not yet taken; more are dropped (the transport resends what matters).
    static constexpr std::size_t max_queued_payloads = 1024;

    NetcodeClient(const NetcodeClientConfig& config, std::unique_ptr<DatagramSocket> socket,
                  RandomSource& random = secure_random());
    ~NetcodeClient();
    NetcodeClient(const NetcodeClient&) = delete;
    NetcodeClient& operator=(const NetcodeClient&) = delete;

    // Starts a new attempt with a new token created at unix_seconds.
    void connect(Instant now, std::uint64_t unix_seconds);
    // Reads every waiting datagram, advances the state machine and sends what is due.
    void update(Instant now);
    // Sends one payload now; false when not connected or the payload is empty or too large.
    bool send_payload(Instant now, ByteSpan payload);
    std::optional<Bytes> receive_payload();
    // Sends the disconnect packets when connected and ends in Disconnected.
    void disconnect(Instant now);

    ClientState state() const { return state_; }
    ConnectionStatus status() const;
    const std::optional<netcode::Denied>& denied() const { return denied_; }
    std::uint32_t client_index() const { return client_index_; }
    std::uint32_t max_clients() const { return max_clients_; }
    SocketAddress local_address() const { return socket_->local_address(); }
    // The server this client talks to; the rest of the configuration, the key above all, stays inside.
    const SocketAddress& server() const { return config_.server; }

  private:
    void receive_packets(Instant now);
    void process(Instant now, const Datagram& datagram);
    void send_sealed(Instant now, netcode::PacketType type, ByteSpan body);
    void send_due(Instant now);
    void check_timeouts(Instant now);
    void enter(ClientState state);

    NetcodeClientConfig config_;
    std::unique_ptr<DatagramSocket> socket_;
    RandomSource& random_;
    ClientState state_ = ClientState::Disconnected;
    std::optional<netcode::Denied> denied_;
    netcode::ConnectToken token_;
    Bytes request_packet_;
    netcode::ChallengeBody challenge_;
    netcode::ReplayProtection replay_;
    std::deque<Bytes> payloads_;
    Instant connect_start_{0};
    Instant last_send_{0};
    Instant last_receive_{0};
    std::uint64_t sequence_ = 0;
    std::uint32_t client_index_ = 0;
    std::uint32_t max_clients_ = 0;
};

}  // namespace engine::net

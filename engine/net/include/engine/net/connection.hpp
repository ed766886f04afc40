// The client's connection as the game drives it: the secure connection carrying one transport, the
// registry that numbers channels and messages, and the protocol check the server sends on connecting.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/net/netcode_client.hpp"
#include "engine/net/protocol.hpp"
#include "engine/net/transport.hpp"

namespace engine::net {

struct ReceivedMessage {
    std::uint16_t kind = 0;
    Bytes record;
};

class ClientConnection {
  public:
    ClientConnection(const NetcodeClientConfig& config, std::unique_ptr<DatagramSocket> socket,
                     ProtocolRegistry registry, TransportConfig transport = {},
                     RandomSource& random = secure_random());

    void connect(Instant now, std::uint64_t unix_seconds);
    void disconnect(Instant now);
    // Receives, hands payloads to the transport, answers the protocol check, and sends what is due.
    void update(Instant now, std::uint32_t tick);
    // Sends what became due since the last update (the messages a frame queued).
    void flush(Instant now, std::uint32_t tick);

    // Queues a message of a registered kind on a channel; false when not connected or refused.
    bool send(std::uint16_t channel, std::uint16_t kind, ByteSpan record);
    // The next message delivered on a channel; undecodable ones are dropped on the way.
    std::optional<ReceivedMessage> receive(std::uint16_t channel);

    ConnectionStatus status() const { return client_.status(); }
    const NetcodeClient& secure() const { return client_; }
    const ProtocolRegistry& registry() const { return registry_; }
    Transport* transport() { return transport_ ? &*transport_ : nullptr; }
    // Counts the transports made, one per established connection, so a new one can be told apart.
    std::uint64_t transport_generation() const { return transport_generation_; }
    // The last protocol check received, and the error when it did not match ours.
    const std::optional<ProtocolCheck>& protocol_check() const { return protocol_check_; }
    const std::optional<RegistryMismatch>& protocol_error() const { return protocol_error_; }

  private:
    void handle_protocol_check(ByteSpan record);

    NetcodeClient client_;
    ProtocolRegistry registry_;
    TransportConfig transport_config_;
    std::optional<Transport> transport_;
    std::optional<ProtocolCheck> protocol_check_;
    std::optional<RegistryMismatch> protocol_error_;
    std::uint16_t check_channel_ = 0;
    std::uint16_t check_kind_ = 0;
    std::uint64_t transport_generation_ = 0;
};

}  // namespace engine::net

// The test peer: the secure connection server with one transport per connected client, sending the
// protocol check when a client connects. It grows into a full game-server peer with replication.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "engine/net/connection.hpp"
#include "engine/net/protocol.hpp"
#include "engine/net/transport.hpp"
#include "test_peer/netcode_server.hpp"

namespace test_peer {

class TestPeer {
  public:
    static std::unique_ptr<TestPeer> create(NetcodeServerConfig config,
                                            std::unique_ptr<engine::net::DatagramSocket> socket,
                                            engine::net::ProtocolRegistry registry);

    void update(Instant now, std::uint64_t unix_seconds, std::uint32_t tick);
    bool send(std::uint32_t client, std::uint16_t channel, std::uint16_t kind, ByteSpan record);
    std::optional<engine::net::ReceivedMessage> receive(std::uint32_t client, std::uint16_t channel);
    engine::net::Transport* transport(std::uint32_t client);
    NetcodeServer& server() { return *server_; }
    // The check sent to each client; tests may replace it to act as a mismatching server.
    engine::net::ProtocolCheck& check_to_send() { return check_; }
    // The replication digest each client reported when it connected.
    std::optional<std::uint64_t> replication_digest(std::uint32_t client) const;

  private:
    TestPeer(std::unique_ptr<NetcodeServer> server, engine::net::ProtocolRegistry registry);
    std::unique_ptr<NetcodeServer> server_;
    engine::net::ProtocolRegistry registry_;
    engine::net::ProtocolCheck check_;
    std::map<std::uint32_t, engine::net::Transport> transports_;
    std::map<std::uint32_t, std::uint64_t> replication_digests_;
};

}  // namespace test_peer

// The test peer's per-client transports on top of its secure connection server.
#include "test_peer/test_peer.hpp"

namespace test_peer {

std::unique_ptr<TestPeer> TestPeer::create(NetcodeServerConfig config,
                                           std::unique_ptr<engine::net::DatagramSocket> socket,
                                           engine::net::ProtocolRegistry registry) {
    auto server = NetcodeServer::create(std::move(config), std::move(socket));
    if (!server) return nullptr;
    return std::unique_ptr<TestPeer>(new TestPeer(std::move(server), std::move(registry)));
}

TestPeer::TestPeer(std::unique_ptr<NetcodeServer> server, engine::net::ProtocolRegistry registry)
    : server_(std::move(server)), registry_(std::move(registry)), check_(registry_.check()) {}

void TestPeer::update(Instant now, std::uint64_t unix_seconds, std::uint32_t tick) {
    server_->update(now, unix_seconds);
    while (!server_->events().empty()) {
        const ServerEvent e = server_->events().front();
        server_->events().pop_front();
        if (e.kind == ServerEvent::Kind::Disconnected) {
            transports_.erase(e.client_index);
            replication_digests_.erase(e.client_index);
            continue;
        }
        auto [it, _] = transports_.insert_or_assign(e.client_index,
                                                    engine::net::Transport(registry_.channel_settings()));
        const auto channel = registry_.channel(engine::net::names::protocol_check_channel);
        const auto kind = registry_.message(engine::net::names::protocol_check);
        if (channel && kind)
            it->second.send(*channel,
                            engine::net::encode_message(*kind, engine::net::encode_protocol_check(check_)));
    }
    const auto check_channel = registry_.channel(engine::net::names::protocol_check_channel);
    const auto replication_kind = registry_.message(engine::net::names::replication_check);
    for (auto& [client, transport] : transports_) {
        while (auto payload = server_->receive_payload(client)) transport.receive_packet(now, *payload);
        if (check_channel && replication_kind) {
            while (auto body = transport.receive(*check_channel)) {
                auto message = engine::net::decode_message(*body, registry_.message_count());
                if (!message || message->kind != *replication_kind) continue;
                engine::net::ByteReader r(message->record);
                const std::uint64_t digest = r.leb128(64);
                if (r.ok() && r.remaining() == 0) replication_digests_[client] = digest;
            }
        }
        for (const Bytes& packet : transport.build_packets(now, tick))
            server_->send_payload(now, client, packet);
    }
}

bool TestPeer::send(std::uint32_t client, std::uint16_t channel, std::uint16_t kind, ByteSpan record) {
    auto* t = transport(client);
    return t != nullptr && t->send(channel, engine::net::encode_message(kind, record));
}

std::optional<engine::net::ReceivedMessage> TestPeer::receive(std::uint32_t client, std::uint16_t channel) {
    auto* t = transport(client);
    if (t == nullptr) return std::nullopt;
    while (auto body = t->receive(channel)) {
        auto message = engine::net::decode_message(*body, registry_.message_count());
        if (message)
            return engine::net::ReceivedMessage{message->kind,
                                                Bytes(message->record.begin(), message->record.end())};
    }
    return std::nullopt;
}

std::optional<std::uint64_t> TestPeer::replication_digest(std::uint32_t client) const {
    auto it = replication_digests_.find(client);
    if (it == replication_digests_.end()) return std::nullopt;
    return it->second;
}

engine::net::Transport* TestPeer::transport(std::uint32_t client) {
    auto it = transports_.find(client);
    return it == transports_.end() ? nullptr : &it->second;
}

}  // namespace test_peer

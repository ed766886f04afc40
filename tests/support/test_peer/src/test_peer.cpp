// The test peer's per-client transports on top of its secure connection server, and its packet hooks.
#include "test_peer/test_peer.hpp"

namespace test_peer {

// Returns null when the connection server cannot be created, for example because the socket is not
// bound to a loopback address.
std::unique_ptr<TestPeer> TestPeer::create(const NetcodeServerConfig& config,
                                           std::unique_ptr<engine::net::DatagramSocket> socket,
                                           engine::net::ProtocolRegistry registry) {
    auto server = NetcodeServer::create(config, std::move(socket));
    if (!server) return nullptr;
    return std::unique_ptr<TestPeer>(new TestPeer(std::move(server), std::move(registry)));
}

// check_ is computed from the member registry_, since the parameter has been moved from by then.
// This relies on registry_ being declared before check_.
TestPeer::TestPeer(std::unique_ptr<NetcodeServer> server, engine::net::ProtocolRegistry registry)
    : server_(std::move(server)), registry_(std::move(registry)), check_(registry_.check()) {}

TestPeer::~TestPeer() = default;

// One step runs in a fixed order: connection events, the game tick, incoming packets, game
// messages and snapshots, outgoing packets, then disconnects. Replies made in a step therefore
// leave in the same step.
void TestPeer::update(Instant now, std::uint64_t unix_seconds, std::uint32_t tick) {
    // Returns before the server is stepped, so no datagram is read or answered.
    if (sim_ && options_.silent_handshake) return;
    server_->update(now, unix_seconds);
    while (!server_->events().empty()) {
        // The event is copied because pop_front destroys the element that front() refers to.
        const ServerEvent e = server_->events().front();
        server_->events().pop_front();
        if (e.kind == ServerEvent::Kind::Disconnected) {
            transports_.erase(e.client_index);
            replication_digests_.erase(e.client_index);
            replication_.erase(e.client_index);
            // Packets held in either direction go too, or a later client with the same index would
            // be given them.
            for (auto& held : held_) held.erase(e.client_index);
            remove_player(e.client_index);
            continue;
        }
        handle_connected(e.client_index);
    }
    // With a game running, its own tick replaces the caller's, and outgoing packets are built with
    // that one.
    if (sim_) {
        tick_game();
        tick = game_tick_;
    }
    const auto check_channel = registry_.channel(engine::net::names::protocol_check_channel);
    const auto replication_kind = registry_.message(engine::net::names::replication_check);
    const int in = static_cast<int>(Direction::ToPeer);
    for (auto& [client, transport] : transports_) {
        while (auto payload = server_->receive_payload(client)) {
            // Dropping still empties the server's queue, so these packets are gone for good and do
            // not turn up once dropping ends. Dropping takes precedence over holding.
            if (drop_[in]) continue;
            if (hold_[in]) {
                held_[in][client].push_back(std::move(*payload));
                continue;
            }
            transport.receive_packet(now, *payload);
        }
        // When the hold ends, packets that arrived in this step have already been handed over
        // above, so the held ones reach the transport after newer ones.
        if (!hold_[in]) {
            for (const Bytes& p : held_[in][client]) transport.receive_packet(now, p);
            held_[in][client].clear();
        }
        if (check_channel && replication_kind) {
            // This loop empties the check channel in each update and discards other messages on
            // it, so receive() cannot be used to read that channel.
            while (auto body = transport.receive(*check_channel)) {
                auto message = engine::net::decode_message(*body, registry_.message_count());
                if (!message || message->kind != *replication_kind) continue;
                engine::net::ByteReader r(message->record);
                const std::uint64_t digest = r.leb128(64);
                // The record must be exactly one number: a malformed one or extra bytes leave the
                // earlier digest in place.
                if (r.ok() && r.remaining() == 0) replication_digests_[client] = digest;
            }
        }
    }
    // Clients to disconnect are collected first, since erasing from transports_ would disturb the
    // loop over it. They still get this step's packets before they are removed.
    std::vector<std::uint32_t> gone;
    if (sim_) {
        for (auto& [client, transport] : transports_) {
            // A client that has not sent its digest yet is let through; only a digest that differs
            // from ours ends the connection.
            const auto digest = replication_digest(client);
            if (digest && *digest != registry_.replication_digest()) {
                engine::log::error(
                    "test_peer", "client {} replicates with digest {:#018x}, ours is {:#018x}; disconnecting",
                    client, *digest, registry_.replication_digest());
                gone.push_back(client);
                continue;
            }
            receive_game(client);
            // An interval of 0 turns snapshots off, and testing it first avoids a division by
            // zero. With an interval of 3, snapshots go out on ticks 3, 6, 9 and so on.
            if (!replication_paused_ && options_.snapshot_interval != 0 &&
                game_tick_ % options_.snapshot_interval == 0)
                replicate(client);
        }
    }
    for (auto& [client, transport] : transports_) outgoing(now, client, transport.build_packets(now, tick));
    for (const std::uint32_t client : gone) {
        server_->disconnect(now, client);
        transports_.erase(client);
        replication_digests_.erase(client);
        replication_.erase(client);
    }
}

// New packets join the end of the held queue before it is sent, so packets released after a hold
// leave in the order they were built. update() calls this for each client even when there is
// nothing new, which is what releases the queue. Dropped packets have already been built, so to
// the transport they look lost on the way.
void TestPeer::outgoing(Instant now, std::uint32_t client, std::vector<Bytes> packets) {
    const int out = static_cast<int>(Direction::ToClient);
    if (drop_[out]) return;
    auto& held = held_[out][client];
    for (Bytes& p : packets) held.push_back(std::move(p));
    if (hold_[out]) return;
    for (const Bytes& p : held) server_->send_payload(now, client, p);
    held.clear();
}

void TestPeer::handle_connected(std::uint32_t client) {
    // Replaces any transport left under this index, so a new connection does not inherit the old
    // one's state.
    auto [it, _] = transports_.insert_or_assign(client, engine::net::Transport(registry_.channel_settings()));
    const auto channel = registry_.channel(engine::net::names::protocol_check_channel);
    const auto kind = registry_.message(engine::net::names::protocol_check);
    if (channel && kind)
        it->second.send(*channel,
                        engine::net::encode_message(*kind, engine::net::encode_protocol_check(check_)));
}

void TestPeer::drop_packets(Direction direction, bool drop) { drop_[static_cast<int>(direction)] = drop; }
void TestPeer::hold_packets(Direction direction, bool hold) { hold_[static_cast<int>(direction)] = hold; }

// Returns false when the client has no transport or the transport refuses the message. An accepted
// message leaves with the packets that the next update() builds.
bool TestPeer::send(std::uint32_t client, std::uint16_t channel, std::uint16_t kind, ByteSpan record) {
    auto* t = transport(client);
    return t != nullptr && t->send(channel, engine::net::encode_message(kind, record));
}

// Messages that do not decode are skipped, so nullopt means that no readable message is left. The
// record is copied, so the result does not depend on body.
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

// Null when the client is not connected. The pointer leads into transports_, so it must not be
// kept across update(), which can erase or replace the entry.
engine::net::Transport* TestPeer::transport(std::uint32_t client) {
    auto it = transports_.find(client);
    return it == transports_.end() ? nullptr : &it->second;
}

}  // namespace test_peer

// Glue between the secure connection and the transport on the client.
#include "engine/net/connection.hpp"

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"

namespace engine::net {

// Drives the client's end of a connection. update() advances client_ and, once that reports
// Connected, creates a transport that lasts as long as the connection does. Incoming payloads pass
// from client_ into transport_, which hands them out as channel messages; outgoing messages wait
// in transport_ until update() or flush() packs them for client_ to send. Call connect() first and
// update() regularly after it, since only update() takes in network data. send() and receive() do
// nothing useful until update() has created the transport.
ClientConnection::ClientConnection(const NetcodeClientConfig& config, std::unique_ptr<DatagramSocket> socket,
                                   ProtocolRegistry registry, TransportConfig transport, RandomSource& random)
    : client_(config, std::move(socket), random),
      registry_(std::move(registry)),
      transport_config_(transport) {
    // A name missing from the registry yields UINT16_MAX here, so construction goes on without it.
    check_channel_ = registry_.channel(names::protocol_check_channel).value_or(UINT16_MAX);
    check_kind_ = registry_.message(names::protocol_check).value_or(UINT16_MAX);
}

void ClientConnection::connect(Instant now, std::uint64_t unix_seconds) {
    transport_.reset();
    // The last check and its error survive disconnect() and a lost connection; only a new
    // connect() clears them.
    protocol_check_.reset();
    protocol_error_.reset();
    client_.connect(now, unix_seconds);
}

void ClientConnection::disconnect(Instant now) {
    client_.disconnect(now);
    transport_.reset();
}

void ClientConnection::update(Instant now, std::uint32_t tick) {
    client_.update(now);
    if (client_.status() != ConnectionStatus::Connected) {
        transport_.reset();
        return;
    }
    // A new transport for every established connection: nothing of an earlier one carries over.
    if (!transport_) {
        transport_.emplace(registry_.channel_settings(), transport_config_);
        ++transport_generation_;
        // The server compares our replication rules with its own before it replicates anything to us.
        if (const auto kind = registry_.message(names::replication_check)) {
            Bytes record;
            ByteWriter(record).leb128(registry_.replication_digest());
            transport_->send(check_channel_, encode_message(*kind, record));
        }
    }
    while (auto payload = client_.receive_payload()) transport_->receive_packet(now, *payload);
    // Takes every message off this channel, so a later receive() on it finds none of them.
    // Messages that do not decode, or are of another kind, are dropped.
    while (auto body = transport_->receive(check_channel_)) {
        auto message = decode_message(*body, registry_.message_count());
        if (message && message->kind == check_kind_) handle_protocol_check(message->record);
    }
    // Comes last, so the replication check queued above can already leave in this update.
    for (const Bytes& packet : transport_->build_packets(now, tick)) client_.send_payload(now, packet);
}

// Sends what was queued since the last update() without waiting for the next one; it reads nothing
// from the network.
void ClientConnection::flush(Instant now, std::uint32_t tick) {
    if (!transport_ || client_.status() != ConnectionStatus::Connected) return;
    for (const Bytes& packet : transport_->build_packets(now, tick)) client_.send_payload(now, packet);
}

void ClientConnection::handle_protocol_check(ByteSpan record) {
    auto check = decode_protocol_check(record);
    if (!check) return;
    engine::log::info("net", "Received protocol check from server: {}", check->debug());
    protocol_check_ = *check;
    if (auto verified = registry_.verify(*check); !verified) {
        // Once per connection: a server that repeats its check would repeat the line with it.
        if (!protocol_error_) engine::log::error("net", "{}", describe(verified.error()));
        protocol_error_ = verified.error();
    }
}

bool ClientConnection::send(std::uint16_t channel, std::uint16_t kind, ByteSpan record) {
    if (!transport_ || kind >= registry_.message_count()) return false;
    return transport_->send(channel, encode_message(kind, record));
}

std::optional<ReceivedMessage> ClientConnection::receive(std::uint16_t channel) {
    if (!transport_) return std::nullopt;
    while (auto body = transport_->receive(channel)) {
        auto message = decode_message(*body, registry_.message_count());
        if (!message) continue;
        // The record is copied because it refers to body, which ends with this loop iteration.
        return ReceivedMessage{message->kind, Bytes(message->record.begin(), message->record.end())};
    }
    return std::nullopt;
}

}  // namespace engine::net

// The test peer's secure connection server.
#include "test_peer/netcode_server.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "engine/net/random.hpp"

namespace test_peer {

namespace netcode = engine::net::netcode;
using netcode::PacketType;

// Admits clients over a loopback socket in a two-step handshake and then carries sealed payloads
// for them; without a socket bound to loopback, create returns null. update passes each datagram
// to process: a request with a valid token makes a pending_ entry and is sent a challenge, and the
// matching response turns that entry into a connected slot. Keys and the send sequence move along
// from entry to slot. Received payloads wait in the slot until receive_payload takes them, and
// connects and disconnects are recorded in events_.
std::unique_ptr<NetcodeServer> NetcodeServer::create(const NetcodeServerConfig& config,
                                                     std::unique_ptr<engine::net::DatagramSocket> socket) {
    if (!socket || !socket->local_address().is_loopback()) return nullptr;
    return std::unique_ptr<NetcodeServer>(new NetcodeServer(config, std::move(socket)));
}

// slots_ is sized from the member config_, because the parameter has been moved from by then;
// config_ must therefore be declared before slots_. The challenge key is random, so each server
// opens just the challenge tokens it sealed itself.
NetcodeServer::NetcodeServer(NetcodeServerConfig config, std::unique_ptr<engine::net::DatagramSocket> socket)
    : config_(std::move(config)), socket_(std::move(socket)), slots_(config_.max_clients) {
    engine::net::secure_random().fill(challenge_key_);
}

// Datagrams are read before timeouts are judged, so a packet already waiting keeps its client
// connected. The limit of 4096 leaves any surplus for the next call instead of holding up the
// frame.
void NetcodeServer::update(Instant now, std::uint64_t unix_seconds) {
    for (int i = 0; i < 4096; ++i) {
        auto datagram = socket_->receive(now);
        if (!datagram) break;
        process(now, unix_seconds, *datagram);
    }
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (!s.connected) continue;
        if (now - s.last_receive >= std::chrono::seconds(s.timeout_seconds)) {
            free_slot(i);
            continue;
        }
        // send_to_slot renews last_send for every packet type, so a client that gets payloads
        // often enough is sent no keep-alives.
        if (now - s.last_send >= config_.packet_interval)
            send_to_slot(now, s, PacketType::KeepAlive, netcode::write_keep_alive({i, config_.max_clients}));
    }
    // last_seen is renewed by each accepted request, so an entry goes once its client has stopped
    // asking for the timeout its token set.
    std::erase_if(pending_, [&](const auto& entry) {
        return now - entry.second.last_seen >= std::chrono::seconds(entry.second.timeout_seconds);
    });
}

void NetcodeServer::process(Instant now, std::uint64_t unix_seconds, const engine::net::Datagram& datagram) {
    if (datagram.data.empty()) return drop("empty");
    // A first byte of 0 marks a connection request. It is handled before any address lookup
    // because its sender has no session key here yet.
    if (datagram.data[0] == 0) return process_request(now, unix_seconds, datagram);
    if (auto index = slot_by_address(datagram.from)) {
        Slot& s = slots_[*index];
        auto opened = netcode::open_packet(datagram.data, s.receive_key, config_.protocol_id);
        if (!opened) return drop("authentication");
        const PacketType type = opened->type;
        if (type == PacketType::Response) return;  // a late response; keep-alives already answer it
        if (type != PacketType::KeepAlive && type != PacketType::Payload && type != PacketType::Disconnect)
            return drop("unexpected type");
        // Checked after the packet has opened, so a sequence number that isn't authenticated can't
        // move the replay window.
        if (s.replay.already_received(opened->sequence)) return drop("replay");
        s.replay.advance(opened->sequence);
        s.last_receive = now;
        // With 1024 payloads waiting, further ones are discarded, though they have already renewed
        // last_receive.
        if (type == PacketType::Payload && s.payloads.size() < 1024)
            s.payloads.push_back(std::move(opened->body));
        if (type == PacketType::Disconnect) free_slot(*index);
        return;
    }
    auto pending = pending_.find(datagram.from);
    if (pending == pending_.end()) return drop("unknown address");
    auto opened = netcode::open_packet(datagram.data, pending->second.receive_key, config_.protocol_id);
    if (!opened) return drop("authentication");
    if (opened->type != PacketType::Response) return drop("unexpected type");
    process_response(now, datagram.from, *opened);
}

// Advances the caller's counter through the reference, so its next packet under this key gets
// another number. A body that can't be written sends nothing and uses no number.
void NetcodeServer::deny(Instant now, const SocketAddress& to, const netcode::Key& key,
                         std::uint64_t& sequence, const netcode::Denied& denied) {
    auto body = netcode::write_denied(denied);
    if (!body) return;
    socket_->send(now, to,
                  netcode::seal_packet(PacketType::Denied, sequence++, *body, key, config_.protocol_id));
}

// The cheap checks on size, version, protocol and expiry come first, so decryption runs just for
// requests that pass them. The size check also guarantees a full sealed token to read the tag
// from.
void NetcodeServer::process_request(Instant now, std::uint64_t unix_seconds,
                                    const engine::net::Datagram& datagram) {
    if (datagram.data.size() != netcode::request_packet_bytes) return drop("size");
    auto request = netcode::read_request(datagram.data);
    if (!request) return drop("version");
    if (request->protocol_id != config_.protocol_id) return drop("protocol id");
    // The expiry second itself is too late: a token expiring at 1000 is refused at 1000.
    if (request->expire_timestamp <= unix_seconds) return drop("expired");
    auto token = netcode::decrypt_private_token(request->sealed_token, request->protocol_id,
                                                request->expire_timestamp, request->nonce, config_.key);
    if (!token) return drop("decryption");
    const auto& listed = token->server_addresses;
    if (std::find(listed.begin(), listed.end(), address()) == listed.end()) return drop("address not listed");

    std::uint64_t sequence = 0;
    // A client that repeats its request continues the numbering: if the first challenge went out
    // as 0, the next goes out as 1 instead of using 0 again with the same key.
    if (auto p = pending_.find(datagram.from); p != pending_.end()) sequence = p->second.sequence;
    const auto deny_with = [&](netcode::DeniedReason reason) {
        deny(now, datagram.from, token->server_to_client_key, sequence, {reason, {}});
    };
    // A late copy of a request from a client that is already in is no news; another address claiming a
    // connected client id is told so.
    if (slot_by_address(datagram.from)) return drop("already connected");
    if (slot_by_id(token->client_id)) return deny_with(netcode::DeniedReason::AlreadyConnected);

    // The last 16 bytes of the sealed token are its authentication tag, which serves as the
    // token's identity. The address that used a token first may repeat it; another address is
    // denied.
    std::array<std::uint8_t, 16> tag{};
    std::memcpy(tag.data(), request->sealed_token.data() + netcode::private_token_bytes - 16, 16);
    if (auto used = used_tokens_.find(tag); used != used_tokens_.end() && used->second != datagram.from)
        return deny_with(netcode::DeniedReason::TokenAlreadyUsed);
    if (used_tokens_.size() >= 65536) used_tokens_.clear();
    used_tokens_.emplace(tag, datagram.from);

    // An address that is already pending adds no entry, so it passes even when the table is full.
    if (pending_.size() >= 1024 && !pending_.contains(datagram.from)) return drop("busy");
    Pending& p = pending_[datagram.from];
    p.send_key = token->server_to_client_key;
    p.receive_key = token->client_to_server_key;
    p.timeout_seconds = token->timeout_seconds;
    p.last_seen = now;
    p.sequence = sequence;

    // The pending entry exists by now, so the denial takes its number from p.sequence and a later
    // retry counts on from there.
    const bool full = std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.connected; });
    if (full)
        return deny(now, datagram.from, p.send_key, p.sequence, {netcode::DeniedReason::ServerFull, {}});

    netcode::ChallengeBody challenge;
    // One key seals the challenge tokens of all clients, so each token needs a sequence number of
    // its own.
    challenge.token_sequence = challenge_sequence_++;
    challenge.token = netcode::seal_challenge_token({token->client_id, token->user_data},
                                                    challenge.token_sequence, challenge_key_);
    socket_->send(now, datagram.from,
                  netcode::seal_packet(PacketType::Challenge, p.sequence++,
                                       netcode::write_challenge(challenge), p.send_key, config_.protocol_id));
}

// process has found the pending entry for this address and opened the packet with its key, so
// pending_.at can't fail here.
void NetcodeServer::process_response(Instant now, const SocketAddress& from,
                                     const netcode::OpenedPacket& packet) {
    auto body = netcode::read_challenge(packet.body);
    if (!body) return drop("challenge");
    auto token = netcode::open_challenge_token(body->token, body->token_sequence, challenge_key_);
    if (!token) return drop("challenge token");
    // Two addresses may hold challenges for one client id; the first to respond gets the slot. The
    // search for a free slot is repeated below for the same reason, as others may have connected
    // since the challenge.
    if (slot_by_id(token->client_id)) return drop("already connected");
    Pending& p = pending_.at(from);
    auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.connected; });
    if (free == slots_.end())
        return deny(now, from, p.send_key, p.sequence, {netcode::DeniedReason::ServerFull, {}});
    Slot& s = *free;
    s = Slot{};
    s.connected = true;
    s.address = from;
    s.client_id = token->client_id;
    s.send_key = p.send_key;
    s.receive_key = p.receive_key;
    s.timeout_seconds = p.timeout_seconds;
    s.last_receive = now;
    // The slot keeps the same send key, so it must go on counting: after a challenge numbered 0,
    // the keep-alive below is number 1.
    s.sequence = p.sequence;
    // p refers into pending_, so everything needed from it has to be copied before this.
    pending_.erase(from);
    const auto index = static_cast<std::uint32_t>(free - slots_.begin());
    events_.push_back({ServerEvent::Kind::Connected, index, s.client_id});
    send_to_slot(now, s, PacketType::KeepAlive, netcode::write_keep_alive({index, config_.max_clients}));
}

void NetcodeServer::send_to_slot(Instant now, Slot& slot, PacketType type, ByteSpan body) {
    socket_->send(now, slot.address,
                  netcode::seal_packet(type, slot.sequence++, body, slot.send_key, config_.protocol_id));
    slot.last_send = now;
}

// Returns false, sending nothing, for an unconnected index, an empty payload or one above
// max_payload_bytes.
bool NetcodeServer::send_payload(Instant now, std::uint32_t client_index, ByteSpan payload) {
    if (client_index >= slots_.size() || !slots_[client_index].connected || payload.empty() ||
        payload.size() > netcode::max_payload_bytes)
        return false;
    send_to_slot(now, slots_[client_index], PacketType::Payload, payload);
    return true;
}

// Needs no connected check, since free_slot empties the queue along with the slot.
std::optional<Bytes> NetcodeServer::receive_payload(std::uint32_t client_index) {
    if (client_index >= slots_.size() || slots_[client_index].payloads.empty()) return std::nullopt;
    Bytes b = std::move(slots_[client_index].payloads.front());
    slots_[client_index].payloads.pop_front();
    return b;
}

void NetcodeServer::disconnect(Instant now, std::uint32_t client_index) {
    if (client_index >= slots_.size() || !slots_[client_index].connected) return;
    // A datagram may get lost, so the notice goes out ten times, each with its own sequence
    // number. It has to precede free_slot, which wipes the key and address it is sent with.
    for (int i = 0; i < 10; ++i) send_to_slot(now, slots_[client_index], PacketType::Disconnect, {});
    free_slot(client_index);
}

// Sends the denial with the slot's key and counter, but leaves the slot connected.
void NetcodeServer::send_denied(Instant now, std::uint32_t client_index, const netcode::Denied& denied) {
    if (client_index >= slots_.size() || !slots_[client_index].connected) return;
    Slot& s = slots_[client_index];
    deny(now, s.address, s.send_key, s.sequence, denied);
}

std::vector<std::uint32_t> NetcodeServer::connected_clients() const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].connected) out.push_back(i);
    return out;
}

std::optional<std::uint64_t> NetcodeServer::client_id(std::uint32_t client_index) const {
    if (client_index >= slots_.size() || !slots_[client_index].connected) return std::nullopt;
    return slots_[client_index].client_id;
}

std::optional<std::uint32_t> NetcodeServer::slot_by_address(const SocketAddress& address) const {
    for (std::uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].connected && slots_[i].address == address) return i;
    return std::nullopt;
}

// The connected test matters because a free slot holds a default client id that could equal the
// one sought.
std::optional<std::uint32_t> NetcodeServer::slot_by_id(std::uint64_t client_id) const {
    for (std::uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].connected && slots_[i].client_id == client_id) return i;
    return std::nullopt;
}

// The event is recorded first because the reset clears the client id. sodium_memzero wipes the
// keys in a way the compiler won't leave out, and the new Slot drops unread payloads and the
// replay window.
void NetcodeServer::free_slot(std::uint32_t index) {
    Slot& s = slots_[index];
    events_.push_back({ServerEvent::Kind::Disconnected, index, s.client_id});
    sodium_memzero(s.send_key.data(), s.send_key.size());
    sodium_memzero(s.receive_key.data(), s.receive_key.size());
    s = Slot{};
}

}  // namespace test_peer

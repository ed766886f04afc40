// The client's connection state machine: requests, then responses, then keep-alives and payloads, with
// time-outs measured from the last packet received from the server.
#include "engine/net/netcode_client.hpp"

#include <sodium.h>

#include "engine/core/console.hpp"
#include "engine/core/log.hpp"

namespace engine::net {

using netcode::PacketType;

// Runs one client's secure connection over a datagram socket, with state_ deciding what is read,
// sent and timed. connect() prepares a token and the request packet, and from then on the owner
// must keep calling update(), which receives, sends what is due and then checks for time-outs.
// Payloads opened by process() wait in payloads_ until receive_payload() takes them, while
// outgoing ones leave at once through send_sealed(). The order of the ClientState values matters:
// those up to and including Disconnected count as ended, and comparisons here rely on that.
std::string_view client_state_name(ClientState state) {
    switch (state) {
        case ClientState::TokenExpired:
            return "connect token expired";
        case ClientState::InvalidToken:
            return "invalid connect token";
        case ClientState::TimedOut:
            return "connection timed out";
        case ClientState::ResponseTimedOut:
            return "connection response timed out";
        case ClientState::RequestTimedOut:
            return "connection request timed out";
        case ClientState::Denied:
            return "connection denied";
        case ClientState::Disconnected:
            return "disconnected";
        case ClientState::SendingRequest:
            return "sending connection request";
        case ClientState::SendingResponse:
            return "sending connection response";
        case ClientState::Connected:
            return "connected";
    }
    return "unknown";
}

std::ostream& operator<<(std::ostream& out, const NetcodeClientConfig& c) {
    return out << "NetcodeClientConfig { protocol_id: " << c.protocol_id << ", key: " << c.key
               << ", client_id: " << c.client_id << ", server: " << c.server.to_string() << " }";
}

NetcodeClient::NetcodeClient(const NetcodeClientConfig& config, std::unique_ptr<DatagramSocket> socket,
                             RandomSource& random)
    : config_(config), socket_(std::move(socket)), random_(random) {}

// sodium_memzero is used because a compiler may drop a plain memset on memory that is about to go
// away.
NetcodeClient::~NetcodeClient() {
    sodium_memzero(token_.private_data.client_to_server_key.data(), netcode::key_bytes);
    sodium_memzero(token_.private_data.server_to_client_key.data(), netcode::key_bytes);
}

// Each failure state reads as Disconnected here, so the reason for a failure has to come from the
// detailed state.
ConnectionStatus NetcodeClient::status() const {
    switch (state_) {
        case ClientState::SendingRequest:
        case ClientState::SendingResponse:
            return ConnectionStatus::Connecting;
        case ClientState::Connected:
            return ConnectionStatus::Connected;
        default:
            return ConnectionStatus::Disconnected;
    }
}

// The one place here that changes state_, so each real change is logged once and repeated requests
// for the same state stay silent.
void NetcodeClient::enter(ClientState state) {
    if (state == state_) return;
    engine::log::debug("net", "secure connection: {} -> {}", client_state_name(state_),
                       client_state_name(state));
    state_ = state;
}

void NetcodeClient::connect(Instant now, std::uint64_t unix_seconds) {
    netcode::TokenSettings settings{config_.protocol_id, config_.client_id, config_.server,
                                    config_.token_expiry_seconds, config_.timeout_seconds};
    token_ = netcode::make_connect_token(settings, unix_seconds, random_);
    // Written once per connection attempt; send_due() repeats these same bytes until a challenge
    // or a denial arrives, or time runs out.
    request_packet_ = netcode::write_request(netcode::request_from_token(token_, config_.key));
    denied_.reset();
    // The replay record and the sequence restart with the token, or the new session's packets
    // would be judged by the old session's numbers.
    replay_.reset();
    payloads_.clear();
    sequence_ = 0;
    connect_start_ = now;
    // No packet has come yet, but silence needs a starting point, so the time-out first counts
    // from here.
    last_receive_ = now;
    // The first request leaves with the next update.
    last_send_ = now - config_.packet_interval;
    enter(ClientState::SendingRequest);
}

// Receiving comes first so that a state change is answered in the same update, and so that waiting
// packets count before silence is judged.
void NetcodeClient::update(Instant now) {
    receive_packets(now);
    send_due(now);
    check_timeouts(now);
}

void NetcodeClient::receive_packets(Instant now) {
    // Bounded per update so that a flood cannot hold the caller.
    for (int i = 0; i < 4096; ++i) {
        auto datagram = socket_->receive(now);
        if (!datagram) break;
        // Skipped datagrams still use up a turn of the loop, and they never refresh last_receive_.
        if (datagram->from != config_.server) continue;
        process(now, *datagram);
    }
}

void NetcodeClient::process(Instant now, const Datagram& datagram) {
    // Tested per datagram, since an earlier one in the same update may have ended the connection.
    if (state_ <= ClientState::Disconnected) return;
    auto opened =
        netcode::open_packet(datagram.data, token_.private_data.server_to_client_key, config_.protocol_id);
    if (!opened) return;
    const PacketType type = opened->type;
    // Sequence numbers are checked here but recorded only in the branches that accept a packet. A
    // payload that arrives while the response is still being sent is dropped without using up its
    // number.
    const bool replay_guarded =
        type == PacketType::KeepAlive || type == PacketType::Payload || type == PacketType::Disconnect;
    if (replay_guarded && replay_.already_received(opened->sequence)) return;

    switch (state_) {
        case ClientState::SendingRequest:
            if (type == PacketType::Challenge) {
                auto body = netcode::read_challenge(opened->body);
                if (!body) return;
                challenge_ = *body;
                last_receive_ = now;
                // Makes the response due at once, so it leaves in the send_due() call of this same
                // update.
                last_send_ = now - config_.packet_interval;
                enter(ClientState::SendingResponse);
                return;
            }
            break;
        case ClientState::SendingResponse:
            if (type == PacketType::KeepAlive) {
                auto body = netcode::read_keep_alive(opened->body);
                if (!body) return;
                replay_.advance(opened->sequence);
                // The first keep-alive completes the connection. Its two values are kept because
                // the client's own keep-alives send them back.
                client_index_ = body->client_index;
                max_clients_ = body->max_clients;
                last_receive_ = now;
                enter(ClientState::Connected);
                return;
            }
            // Leaving the switch leads to the denial check below, which only the two connecting
            // states reach; a denial is ignored once connected.
            break;
        case ClientState::Connected:
            if (type == PacketType::KeepAlive) {
                if (!netcode::read_keep_alive(opened->body)) return;
                replay_.advance(opened->sequence);
                last_receive_ = now;
            } else if (type == PacketType::Payload) {
                replay_.advance(opened->sequence);
                last_receive_ = now;
                // A full queue drops the newest payload, yet the packet still counts as received
                // for replay and time-out.
                if (payloads_.size() < max_queued_payloads) payloads_.push_back(std::move(opened->body));
            } else if (type == PacketType::Disconnect) {
                replay_.advance(opened->sequence);
                engine::log::info("net", "the server closed the connection");
                enter(ClientState::Disconnected);
            }
            return;
        default:
            return;
    }
    if (type == PacketType::Denied) {
        auto denied = netcode::read_denied(opened->body);
        if (!denied) return;
        // The text comes from the network, so it is escaped for the console. Logging has to
        // precede the move below, which empties the body.
        engine::log::warn("net", "connection denied by the server: reason {} {}",
                          static_cast<int>(denied->reason), engine::escape_for_console(denied->text));
        denied_ = std::move(*denied);
        enter(ClientState::Denied);
    }
}

// Each sealed packet takes its own sequence number. Updating last_send_ means payloads postpone
// keep-alives: with an interval of 100 ms, a payload sent at 950 ms puts the next keep-alive at
// 1050 ms or later.
void NetcodeClient::send_sealed(Instant now, PacketType type, ByteSpan body) {
    const Bytes packet = netcode::seal_packet(type, sequence_++, body,
                                              token_.private_data.client_to_server_key, config_.protocol_id);
    socket_->send(now, config_.server, packet);
    last_send_ = now;
}

void NetcodeClient::send_due(Instant now) {
    if (state_ <= ClientState::Disconnected || now - last_send_ < config_.packet_interval) return;
    switch (state_) {
        case ClientState::SendingRequest:
            // The request does not pass through send_sealed(), so sequence_ is still 0 when the
            // first response is sealed.
            socket_->send(now, config_.server, request_packet_);
            last_send_ = now;
            break;
        case ClientState::SendingResponse:
            send_sealed(now, PacketType::Response, netcode::write_challenge(challenge_));
            break;
        case ClientState::Connected:
            send_sealed(now, PacketType::KeepAlive, netcode::write_keep_alive({client_index_, max_clients_}));
            break;
        default:
            break;
    }
}

void NetcodeClient::check_timeouts(Instant now) {
    const Duration timeout = std::chrono::seconds(config_.timeout_seconds);
    const bool silent = now - last_receive_ >= timeout;
    switch (state_) {
        case ClientState::SendingRequest:
        case ClientState::SendingResponse: {
            // Only the difference of the two timestamps is used, counted from connect_start_, so
            // the unix time is not needed again. Expiry is tested before silence and wins when
            // both apply; once connected, only silence counts.
            const Duration lifetime = std::chrono::seconds(token_.expire_timestamp - token_.create_timestamp);
            if (now - connect_start_ >= lifetime) {
                enter(ClientState::TokenExpired);
            } else if (silent) {
                enter(state_ == ClientState::SendingRequest ? ClientState::RequestTimedOut
                                                            : ClientState::ResponseTimedOut);
            }
            break;
        }
        case ClientState::Connected:
            if (silent) enter(ClientState::TimedOut);
            break;
        default:
            break;
    }
}

// True means the payload was handed to the socket, not that it arrived. It leaves without waiting
// for packet_interval.
bool NetcodeClient::send_payload(Instant now, ByteSpan payload) {
    if (state_ != ClientState::Connected || payload.empty() || payload.size() > netcode::max_payload_bytes)
        return false;
    send_sealed(now, PacketType::Payload, payload);
    return true;
}

// The state is not consulted, so payloads queued before a disconnect can still be read until
// connect() clears them.
std::optional<Bytes> NetcodeClient::receive_payload() {
    if (payloads_.empty()) return std::nullopt;
    Bytes p = std::move(payloads_.front());
    payloads_.pop_front();
    return p;
}

void NetcodeClient::disconnect(Instant now) {
    if (state_ == ClientState::Connected) {
        // Datagrams can be lost, so the notice is repeated, each copy under its own sequence
        // number. While still connecting, nothing is sent.
        for (int i = 0; i < config_.disconnect_packets; ++i) send_sealed(now, PacketType::Disconnect, {});
    }
    // This also replaces an earlier failure state such as TimedOut, so read the reason before
    // calling.
    enter(ClientState::Disconnected);
}

}  // namespace engine::net

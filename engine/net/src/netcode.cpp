// Connect tokens, the request packet and the sealed packets of the secure connection layer.
#include "engine/net/netcode.hpp"

#include <sodium.h>

#include <cstring>

namespace engine::net::netcode {
namespace {

constexpr std::size_t plain_token_bytes = private_token_bytes - mac_bytes;
constexpr std::size_t plain_challenge_bytes = challenge_token_bytes - mac_bytes;

std::array<std::uint8_t, 29> token_associated_data(std::uint64_t protocol_id,
                                                   std::uint64_t expire_timestamp) {
    Bytes out;
    ByteWriter w(out);
    w.bytes(version_info);
    w.u64(protocol_id);
    w.u64(expire_timestamp);
    std::array<std::uint8_t, 29> ad{};
    std::memcpy(ad.data(), out.data(), ad.size());
    return ad;
}

// Body lengths each packet type may have once opened.
bool body_length_fits(PacketType type, std::size_t length) {
    switch (type) {
        case PacketType::Denied:
            return length >= 1 && length <= 2 + 255;
        case PacketType::Challenge:
        case PacketType::Response:
            return length == 8 + challenge_token_bytes;
        case PacketType::KeepAlive:
            return length == 8;
        case PacketType::Payload:
            return length >= 1 && length <= max_payload_bytes;
        case PacketType::Disconnect:
            return length == 0;
        case PacketType::Request:
            return false;
    }
    return false;
}

}  // namespace

ConnectToken make_connect_token(const TokenSettings& settings, std::uint64_t unix_seconds,
                                RandomSource& random) {
    ConnectToken token;
    token.protocol_id = settings.protocol_id;
    token.create_timestamp = unix_seconds;
    token.expire_timestamp = unix_seconds + settings.expiry_seconds;
    random.fill(token.nonce);
    token.private_data.client_id = settings.client_id;
    token.private_data.timeout_seconds = settings.timeout_seconds;
    token.private_data.server_addresses = {settings.server};
    random.fill(token.private_data.client_to_server_key);
    random.fill(token.private_data.server_to_client_key);
    return token;
}

Bytes write_private_token(const PrivateToken& token) {
    Bytes out;
    out.reserve(plain_token_bytes);
    ByteWriter w(out);
    w.u64(token.client_id);
    w.u32(token.timeout_seconds);
    w.u32(static_cast<std::uint32_t>(token.server_addresses.size()));
    for (const SocketAddress& a : token.server_addresses) {
        if (a.is_v4()) {
            w.u8(1);
            w.bytes(ByteSpan(a.ip.data(), 4));
        } else {
            w.u8(2);
            w.bytes(a.ip);
        }
        w.u16(a.port);
    }
    w.bytes(token.client_to_server_key);
    w.bytes(token.server_to_client_key);
    w.bytes(token.user_data);
    // Only tokens with more addresses than fit overflow; the writer's callers list one or a few.
    if (out.size() > plain_token_bytes) out.resize(plain_token_bytes);
    out.resize(plain_token_bytes, 0);
    return out;
}

engine::Result<PrivateToken, std::string> read_private_token(ByteSpan plain) {
    ByteReader r(plain);
    PrivateToken token;
    token.client_id = r.u64();
    token.timeout_seconds = r.u32();
    const std::uint32_t count = r.u32();
    if (!r.ok()) return engine::Err(std::string("connect token is too short"));
    if (count == 0 || count > max_token_addresses)
        return engine::Err(std::string("connect token has an invalid number of server addresses"));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t type = r.u8();
        SocketAddress a;
        if (type == 1) {
            a.family = SocketAddress::Family::V4;
            ByteSpan ip = r.take(4);
            if (r.ok()) std::memcpy(a.ip.data(), ip.data(), 4);
        } else if (type == 2) {
            a.family = SocketAddress::Family::V6;
            ByteSpan ip = r.take(16);
            if (r.ok()) std::memcpy(a.ip.data(), ip.data(), 16);
        } else {
            return engine::Err(std::string("connect token has an unknown address type"));
        }
        a.port = r.u16();
        if (!r.ok()) return engine::Err(std::string("connect token is too short"));
        token.server_addresses.push_back(a);
    }
    ByteSpan c2s = r.take(key_bytes);
    ByteSpan s2c = r.take(key_bytes);
    ByteSpan user = r.take(user_data_bytes);
    if (!r.ok()) return engine::Err(std::string("connect token is too short"));
    std::memcpy(token.client_to_server_key.data(), c2s.data(), key_bytes);
    std::memcpy(token.server_to_client_key.data(), s2c.data(), key_bytes);
    std::memcpy(token.user_data.data(), user.data(), user_data_bytes);
    return token;
}

Bytes encrypt_private_token(const PrivateToken& token, std::uint64_t protocol_id,
                            std::uint64_t expire_timestamp, const TokenNonce& nonce, const Key& key) {
    crypto_ready();
    Bytes plain = write_private_token(token);
    const auto ad = token_associated_data(protocol_id, expire_timestamp);
    Bytes sealed(private_token_bytes);
    unsigned long long sealed_length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &sealed_length, plain.data(), plain.size(),
                                               ad.data(), ad.size(), nullptr, nonce.data(), key.data());
    sodium_memzero(plain.data(), plain.size());
    return sealed;
}

engine::Result<PrivateToken, std::string> decrypt_private_token(ByteSpan sealed, std::uint64_t protocol_id,
                                                                std::uint64_t expire_timestamp,
                                                                const TokenNonce& nonce, const Key& key) {
    if (sealed.size() != private_token_bytes)
        return engine::Err(std::string("connect token has the wrong size"));
    crypto_ready();
    const auto ad = token_associated_data(protocol_id, expire_timestamp);
    Bytes plain(plain_token_bytes);
    unsigned long long plain_length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_length, nullptr, sealed.data(),
                                                   sealed.size(), ad.data(), ad.size(), nonce.data(),
                                                   key.data()) != 0)
        return engine::Err(std::string("connect token failed authentication"));
    auto token = read_private_token(plain);
    sodium_memzero(plain.data(), plain.size());
    return token;
}

Bytes write_request(const ConnectionRequest& request) {
    Bytes out;
    out.reserve(request_packet_bytes);
    ByteWriter w(out);
    w.u8(static_cast<std::uint8_t>(PacketType::Request));
    w.bytes(version_info);
    w.u64(request.protocol_id);
    w.u64(request.expire_timestamp);
    w.bytes(request.nonce);
    w.bytes(request.sealed_token);
    return out;
}

engine::Result<ConnectionRequest, std::string> read_request(ByteSpan packet) {
    if (packet.size() != request_packet_bytes)
        return engine::Err(std::string("connection request has the wrong size"));
    ByteReader r(packet);
    if (r.u8() != 0) return engine::Err(std::string("not a connection request"));
    ByteSpan version = r.take(version_info.size());
    if (!std::equal(version.begin(), version.end(), version_info.begin()))
        return engine::Err(std::string("connection request has the wrong version"));
    ConnectionRequest request;
    request.protocol_id = r.u64();
    request.expire_timestamp = r.u64();
    ByteSpan nonce = r.take(token_nonce_bytes);
    ByteSpan sealed = r.take(private_token_bytes);
    std::memcpy(request.nonce.data(), nonce.data(), token_nonce_bytes);
    std::memcpy(request.sealed_token.data(), sealed.data(), private_token_bytes);
    return request;
}

ConnectionRequest request_from_token(const ConnectToken& token, const Key& key) {
    ConnectionRequest request;
    request.protocol_id = token.protocol_id;
    request.expire_timestamp = token.expire_timestamp;
    request.nonce = token.nonce;
    const Bytes sealed = encrypt_private_token(token.private_data, token.protocol_id, token.expire_timestamp,
                                               token.nonce, key);
    std::memcpy(request.sealed_token.data(), sealed.data(), private_token_bytes);
    return request;
}

std::uint8_t sequence_bytes(std::uint64_t sequence) {
    std::uint8_t n = 1;
    while (n < 8 && (sequence >> (8 * n)) != 0) ++n;
    return n;
}

std::array<std::uint8_t, 12> packet_nonce(std::uint64_t sequence) {
    std::array<std::uint8_t, 12> nonce{};
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(sequence >> (8 * (7 - i)));
    return nonce;
}

std::array<std::uint8_t, 22> packet_associated_data(std::uint64_t protocol_id, std::uint8_t prefix) {
    std::array<std::uint8_t, 22> ad{};
    std::memcpy(ad.data(), version_info.data(), version_info.size());
    for (int i = 0; i < 8; ++i) ad[13 + i] = static_cast<std::uint8_t>(protocol_id >> (8 * (7 - i)));
    ad[21] = prefix;
    return ad;
}

std::size_t seal_packet_into(std::span<std::uint8_t> out, PacketType type, std::uint64_t sequence,
                             ByteSpan body, const Key& key, std::uint64_t protocol_id) {
    const std::uint8_t count = sequence_bytes(sequence);
    const auto prefix = static_cast<std::uint8_t>(static_cast<std::uint8_t>(type) | (count << 4));
    std::size_t at = 0;
    out[at++] = prefix;
    for (std::uint8_t i = 0; i < count; ++i) out[at++] = static_cast<std::uint8_t>(sequence >> (8 * i));
    const auto nonce = packet_nonce(sequence);
    const auto ad = packet_associated_data(protocol_id, prefix);
    unsigned long long sealed_length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data() + at, &sealed_length, body.data(), body.size(),
                                              ad.data(), ad.size(), nullptr, nonce.data(), key.data());
    return at + static_cast<std::size_t>(sealed_length);
}

Bytes seal_packet(PacketType type, std::uint64_t sequence, ByteSpan body, const Key& key,
                  std::uint64_t protocol_id) {
    crypto_ready();
    Bytes out(1 + 8 + body.size() + mac_bytes);
    out.resize(seal_packet_into(out, type, sequence, body, key, protocol_id));
    return out;
}

engine::Result<OpenedPacket, std::string> open_packet(ByteSpan packet, const Key& key,
                                                      std::uint64_t protocol_id) {
    if (packet.empty()) return engine::Err(std::string("empty packet"));
    const std::uint8_t prefix = packet[0];
    const std::uint8_t type = prefix & 0x0F;
    const std::uint8_t count = prefix >> 4;
    if (type == 0 || type >= packet_type_count) return engine::Err(std::string("invalid packet type"));
    if (count < 1 || count > 8) return engine::Err(std::string("invalid sequence byte count"));
    if (packet.size() < 1u + count + mac_bytes) return engine::Err(std::string("packet is too short"));
    OpenedPacket opened;
    opened.type = static_cast<PacketType>(type);
    for (std::uint8_t i = 0; i < count; ++i) opened.sequence |= std::uint64_t{packet[1 + i]} << (8 * i);
    const ByteSpan sealed = packet.subspan(1 + count);
    const std::size_t body_length = sealed.size() - mac_bytes;
    if (!body_length_fits(opened.type, body_length))
        return engine::Err(std::string("packet length does not fit its type"));
    crypto_ready();
    const auto nonce = packet_nonce(opened.sequence);
    const auto ad = packet_associated_data(protocol_id, prefix);
    opened.body.resize(body_length);
    unsigned long long opened_length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(opened.body.data(), &opened_length, nullptr, sealed.data(),
                                                  sealed.size(), ad.data(), ad.size(), nonce.data(),
                                                  key.data()) != 0)
        return engine::Err(std::string("packet failed authentication"));
    return opened;
}

engine::Result<Bytes, std::string> write_denied(const Denied& denied) {
    if (static_cast<std::uint8_t>(denied.reason) > static_cast<std::uint8_t>(DeniedReason::Custom))
        return engine::Err(std::string("invalid denied reason"));
    Bytes out{static_cast<std::uint8_t>(denied.reason)};
    if (denied.reason == DeniedReason::Custom) {
        if (denied.text.size() > 255) return engine::Err(std::string("custom denied reason too long"));
        out.push_back(static_cast<std::uint8_t>(denied.text.size()));
        out.insert(out.end(), denied.text.begin(), denied.text.end());
    }
    return out;
}

engine::Result<Denied, std::string> read_denied(ByteSpan body) {
    ByteReader r(body);
    const std::uint8_t reason = r.u8();
    if (!r.ok()) return engine::Err(std::string("denied packet is empty"));
    if (reason > static_cast<std::uint8_t>(DeniedReason::Custom))
        return engine::Err(std::string("invalid denied reason"));
    Denied denied{static_cast<DeniedReason>(reason), {}};
    if (denied.reason == DeniedReason::Custom) {
        const std::uint8_t length = r.u8();
        ByteSpan text = r.take(length);
        if (!r.ok()) return engine::Err(std::string("denied reason text runs past the packet"));
        denied.text.assign(text.begin(), text.end());
    }
    if (r.remaining() != 0) return engine::Err(std::string("denied packet has trailing bytes"));
    return denied;
}

Bytes write_challenge(const ChallengeBody& body) {
    Bytes out;
    ByteWriter w(out);
    w.u64(body.token_sequence);
    w.bytes(body.token);
    return out;
}

engine::Result<ChallengeBody, std::string> read_challenge(ByteSpan body) {
    if (body.size() != 8 + challenge_token_bytes)
        return engine::Err(std::string("challenge has the wrong size"));
    ByteReader r(body);
    ChallengeBody out;
    out.token_sequence = r.u64();
    ByteSpan token = r.take(challenge_token_bytes);
    std::memcpy(out.token.data(), token.data(), challenge_token_bytes);
    return out;
}

Bytes write_keep_alive(const KeepAliveBody& body) {
    Bytes out;
    ByteWriter w(out);
    w.u32(body.client_index);
    w.u32(body.max_clients);
    return out;
}

engine::Result<KeepAliveBody, std::string> read_keep_alive(ByteSpan body) {
    if (body.size() != 8) return engine::Err(std::string("keep-alive has the wrong size"));
    ByteReader r(body);
    KeepAliveBody out;
    out.client_index = r.u32();
    out.max_clients = r.u32();
    return out;
}

std::array<std::uint8_t, challenge_token_bytes> seal_challenge_token(const ChallengeToken& token,
                                                                     std::uint64_t sequence, const Key& key) {
    crypto_ready();
    Bytes plain;
    ByteWriter w(plain);
    w.u64(token.client_id);
    w.bytes(token.user_data);
    plain.resize(plain_challenge_bytes, 0);
    const auto nonce = packet_nonce(sequence);
    std::array<std::uint8_t, challenge_token_bytes> sealed{};
    unsigned long long sealed_length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), &sealed_length, plain.data(), plain.size(),
                                              nullptr, 0, nullptr, nonce.data(), key.data());
    return sealed;
}

engine::Result<ChallengeToken, std::string> open_challenge_token(
    const std::array<std::uint8_t, challenge_token_bytes>& sealed, std::uint64_t sequence, const Key& key) {
    crypto_ready();
    const auto nonce = packet_nonce(sequence);
    std::array<std::uint8_t, plain_challenge_bytes> plain{};
    unsigned long long plain_length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &plain_length, nullptr, sealed.data(),
                                                  sealed.size(), nullptr, 0, nonce.data(), key.data()) != 0)
        return engine::Err(std::string("challenge token failed authentication"));
    ByteReader r(plain);
    ChallengeToken token;
    token.client_id = r.u64();
    ByteSpan user = r.take(user_data_bytes);
    std::memcpy(token.user_data.data(), user.data(), user_data_bytes);
    return token;
}

void ReplayProtection::reset() {
    most_recent_ = 0;
    received_.fill(UINT64_MAX);
}

bool ReplayProtection::already_received(std::uint64_t sequence) const {
    if (most_recent_ >= replay_window && sequence <= most_recent_ - replay_window) return true;
    const std::uint64_t seen = received_[sequence % replay_window];
    return seen != UINT64_MAX && seen >= sequence;
}

void ReplayProtection::advance(std::uint64_t sequence) {
    if (sequence > most_recent_) most_recent_ = sequence;
    received_[sequence % replay_window] = sequence;
}

}  // namespace engine::net::netcode

// Connect tokens, the request packet and the sealed packets of the secure connection layer. Each body's
// layout is written once, as a field list that writing, reading and sizing share.
#include "engine/net/netcode.hpp"

#include <sodium.h>

#include <cstring>

#include "netcode_fields.hpp"
#include "netcode_key_access.hpp"

namespace engine::net::netcode {
namespace {

using fields::Of;

// Builds, seals and opens the data of the secure connection. One walk() per body lists its fields
// in wire order, and size_of(), write_fields() and read_fields() run that list with a sizer, a
// writer or a reader. Connect tokens are sealed under a NetcodeKey and carried in an otherwise
// plain request packet; the other packet types go through seal_packet() and open_packet(), with a
// nonce made from their sequence number. ReplayProtection separately remembers which sequence
// numbers were received.
constexpr std::size_t plain_token_bytes = private_token_bytes - mac_bytes;
constexpr std::size_t plain_challenge_bytes = challenge_token_bytes - mac_bytes;
// A request starts with this plain type byte, unlike sealed packets, whose first byte also holds
// the sequence byte count.
constexpr std::uint8_t request_type[1] = {static_cast<std::uint8_t>(PacketType::Request)};

void walk(auto& io, Of<PrivateToken> auto& t) {
    io.u64(t.client_id);
    io.u32(t.timeout_seconds);
    io.addresses(t.server_addresses, max_token_addresses, NetcodeError::TokenAddressCount);
    io.bytes(t.client_to_server_key);
    io.bytes(t.server_to_client_key);
    io.bytes(t.user_data);
}

// The protocol id, expiry and nonce travel in the clear because the receiver needs them to open
// sealed_token.
void walk(auto& io, Of<ConnectionRequest> auto& r) {
    io.constant(request_type, NetcodeError::NotARequest);
    io.constant(version_info, NetcodeError::RequestWrongVersion);
    io.u64(r.protocol_id);
    io.u64(r.expire_timestamp);
    io.bytes(r.nonce);
    io.bytes(r.sealed_token);
}

void walk(auto& io, Of<Denied> auto& d) {
    io.enumeration(d.reason, DeniedReason::Custom, NetcodeError::InvalidDeniedReason);
    // Only a custom reason is followed by text. The failed() test keeps an invalid reason from
    // being read any further.
    if (io.failed() || d.reason != DeniedReason::Custom) return;
    // From here on, input that ends early means cut-off text and no longer an empty packet.
    io.short_means(NetcodeError::DeniedTextPastEnd);
    io.short_text(d.text, NetcodeError::DeniedTextTooLong);
}

void walk(auto& io, Of<ChallengeBody> auto& c) {
    io.u64(c.token_sequence);
    io.bytes(c.token);
}

void walk(auto& io, Of<KeepAliveBody> auto& k) {
    io.u32(k.client_index);
    io.u32(k.max_clients);
}

void walk(auto& io, Of<ChallengeToken> auto& t) {
    io.u64(t.client_id);
    io.bytes(t.user_data);
}

// Without an argument it measures a default body, which suits only layouts of fixed size. Denied
// varies with its text, so read_denied() passes the actual body.
template <class Body>
std::size_t size_of(const Body& body = {}) {
    fields::Sizer s;
    walk(s, body);
    return s.size();
}

// Errors of the writer are not returned here, which is why write_denied(), whose text can be too
// long, runs its own writer.
template <class Body>
Bytes write_fields(const Body& body) {
    Bytes out;
    out.reserve(size_of<Body>(body));
    fields::Writer w(out);
    walk(w, body);
    return out;
}

// Bytes after the last field are not an error here. Padded tokens rely on this; callers that need
// an exact length check it themselves.
template <class Body>
engine::Result<Body, NetcodeError> read_fields(ByteSpan in, NetcodeError short_error) {
    Body body{};
    fields::Reader r(in, short_error);
    walk(r, body);
    if (r.failed()) return engine::Err(r.error());
    return body;
}

// The 29 bytes are 13 of version info and 8 each for protocol id and expiry. They are
// authenticated but not encrypted, so a token opens only with the same values it was sealed with.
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
            // One reason byte, then for a custom reason a length byte and at most 255 bytes of
            // text.
            return length >= 1 && length <= 2 + 255;
        case PacketType::Challenge:
        case PacketType::Response:
            return length == size_of<ChallengeBody>();
        case PacketType::KeepAlive:
            return length == size_of<KeepAliveBody>();
        case PacketType::Payload:
            return length >= 1 && length <= max_payload_bytes;
        case PacketType::Disconnect:
            return length == 0;
        case PacketType::Request:
            // Requests are not sealed this way, so one that arrives as a sealed packet is refused.
            return false;
    }
    return false;
}

}  // namespace

// Each token gets a fresh nonce and a fresh key for each direction. The expiry is absolute:
// created at 1000 with expiry_seconds of 30, it expires at 1030. user_data is not set here.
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
    Bytes out = write_fields(token);
    // Padding; only more addresses than a token may list would not fit.
    out.resize(plain_token_bytes, 0);
    return out;
}

// Ignores the zero padding that write_private_token() adds after the fields.
engine::Result<PrivateToken, NetcodeError> read_private_token(ByteSpan plain) {
    return read_fields<PrivateToken>(plain, NetcodeError::TokenTooShort);
}

// Pads the token to a fixed size before sealing, so the sealed length says nothing about how many
// addresses it lists.
Bytes encrypt_private_token(const PrivateToken& token, std::uint64_t protocol_id,
                            std::uint64_t expire_timestamp, const TokenNonce& nonce, const NetcodeKey& key) {
    crypto_ready();
    Bytes plain = write_private_token(token);
    const auto ad = token_associated_data(protocol_id, expire_timestamp);
    Bytes sealed(private_token_bytes);
    unsigned long long sealed_length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &sealed_length, plain.data(), plain.size(),
                                               ad.data(), ad.size(), nullptr, nonce.data(),
                                               NetcodeKeyAccess::bytes(key));
    // The plaintext holds both session keys, so it is wiped before its memory is released.
    sodium_memzero(plain.data(), plain.size());
    return sealed;
}

engine::Result<PrivateToken, NetcodeError> decrypt_private_token(ByteSpan sealed, std::uint64_t protocol_id,
                                                                 std::uint64_t expire_timestamp,
                                                                 const TokenNonce& nonce,
                                                                 const NetcodeKey& key) {
    if (sealed.size() != private_token_bytes) return engine::Err(NetcodeError::TokenWrongSize);
    crypto_ready();
    const auto ad = token_associated_data(protocol_id, expire_timestamp);
    Bytes plain(plain_token_bytes);
    unsigned long long plain_length = 0;
    // Fails if the key, the nonce, the protocol id or the expiry differs from those used for
    // sealing, or if a sealed byte has changed.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_length, nullptr, sealed.data(),
                                                   sealed.size(), ad.data(), ad.size(), nonce.data(),
                                                   NetcodeKeyAccess::bytes(key)) != 0)
        return engine::Err(NetcodeError::TokenAuthentication);
    auto token = read_private_token(plain);
    sodium_memzero(plain.data(), plain.size());
    return token;
}

Bytes write_request(const ConnectionRequest& request) { return write_fields(request); }

engine::Result<ConnectionRequest, NetcodeError> read_request(ByteSpan packet) {
    if (packet.size() != request_packet_bytes) return engine::Err(NetcodeError::RequestWrongSize);
    return read_fields<ConnectionRequest>(packet, NetcodeError::RequestWrongSize);
}

// The clear fields must be the very values the token is sealed with, or decrypt_private_token()
// will reject it.
ConnectionRequest request_from_token(const ConnectToken& token, const NetcodeKey& key) {
    ConnectionRequest request;
    request.protocol_id = token.protocol_id;
    request.expire_timestamp = token.expire_timestamp;
    request.nonce = token.nonce;
    const Bytes sealed = encrypt_private_token(token.private_data, token.protocol_id, token.expire_timestamp,
                                               token.nonce, key);
    std::memcpy(request.sealed_token.data(), sealed.data(), private_token_bytes);
    return request;
}

// Counts the bytes needed without leading zeros, at least one: 0 and 255 take 1, 256 takes 2. The
// limit of 8 also keeps the shift below 64 bits.
std::uint8_t sequence_bytes(std::uint64_t sequence) {
    std::uint8_t n = 1;
    while (n < 8 && (sequence >> (8 * n)) != 0) ++n;
    return n;
}

// Four zero bytes, then the sequence with its highest byte first: 0x0102 ends in 1, 2. As the
// nonce depends on nothing else, a sequence must never be used twice for sealing with one key.
std::array<std::uint8_t, 12> packet_nonce(std::uint64_t sequence) {
    std::array<std::uint8_t, 12> nonce{};
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(sequence >> (8 * (7 - i)));
    return nonce;
}

// Version info fills bytes 0 to 12, the protocol id 13 to 20 and the prefix 21. Including the
// prefix means a changed type or byte count fails authentication.
std::array<std::uint8_t, 22> packet_associated_data(std::uint64_t protocol_id, std::uint8_t prefix) {
    std::array<std::uint8_t, 22> ad{};
    std::memcpy(ad.data(), version_info.data(), version_info.size());
    for (int i = 0; i < 8; ++i) ad[13 + i] = static_cast<std::uint8_t>(protocol_id >> (8 * (7 - i)));
    ad[21] = prefix;
    return ad;
}

// Needs room in out for the prefix, up to 8 sequence bytes, the body and the MAC, and does not
// check for it. It does not call crypto_ready() either; the caller does that.
std::size_t seal_packet_into(std::span<std::uint8_t> out, PacketType type, std::uint64_t sequence,
                             ByteSpan body, const Key& key, std::uint64_t protocol_id) {
    const std::uint8_t count = sequence_bytes(sequence);
    // The low four bits hold the type and the high four the sequence byte count. Type 5 with
    // sequence 300 gives 0x25, followed by 0x2C and 0x01, lowest byte first.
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
    // Allocates for the longest sequence, then shrinks to the length really written.
    Bytes out(1 + 8 + body.size() + mac_bytes);
    out.resize(seal_packet_into(out, type, sequence, body, key, protocol_id));
    return out;
}

// Checks everything readable in the clear before the costlier decryption. It keeps no state, so a
// repeated packet opens again; ReplayProtection has to catch that.
engine::Result<OpenedPacket, NetcodeError> open_packet(ByteSpan packet, const Key& key,
                                                       std::uint64_t protocol_id) {
    if (packet.empty()) return engine::Err(NetcodeError::EmptyPacket);
    const std::uint8_t prefix = packet[0];
    const std::uint8_t type = prefix & 0x0F;
    const std::uint8_t count = prefix >> 4;
    if (type == 0 || type >= packet_type_count) return engine::Err(NetcodeError::InvalidPacketType);
    if (count < 1 || count > 8) return engine::Err(NetcodeError::InvalidSequenceBytes);
    // Also keeps the subtraction for body_length below from wrapping around.
    if (packet.size() < 1u + count + mac_bytes) return engine::Err(NetcodeError::PacketTooShort);
    OpenedPacket opened;
    opened.type = static_cast<PacketType>(type);
    for (std::uint8_t i = 0; i < count; ++i) opened.sequence |= std::uint64_t{packet[1 + i]} << (8 * i);
    const ByteSpan sealed = packet.subspan(1 + count);
    const std::size_t body_length = sealed.size() - mac_bytes;
    if (!body_length_fits(opened.type, body_length)) return engine::Err(NetcodeError::PacketLengthForType);
    crypto_ready();
    const auto nonce = packet_nonce(opened.sequence);
    const auto ad = packet_associated_data(protocol_id, prefix);
    opened.body.resize(body_length);
    unsigned long long opened_length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(opened.body.data(), &opened_length, nullptr, sealed.data(),
                                                  sealed.size(), ad.data(), ad.size(), nonce.data(),
                                                  key.data()) != 0)
        return engine::Err(NetcodeError::PacketAuthentication);
    return opened;
}

engine::Result<Bytes, NetcodeError> write_denied(const Denied& denied) {
    Bytes out;
    fields::Writer w(out);
    walk(w, denied);
    if (w.failed()) return engine::Err(w.error());
    return out;
}

engine::Result<Denied, NetcodeError> read_denied(ByteSpan body) {
    auto denied = read_fields<Denied>(body, NetcodeError::DeniedEmpty);
    // Sizing the parsed result again shows whether anything was left over: a reason without text
    // measures 1 byte, so a 2-byte body is refused.
    if (denied && size_of(*denied) != body.size()) return engine::Err(NetcodeError::DeniedTrailingBytes);
    return denied;
}

Bytes write_challenge(const ChallengeBody& body) { return write_fields(body); }

engine::Result<ChallengeBody, NetcodeError> read_challenge(ByteSpan body) {
    if (body.size() != size_of<ChallengeBody>()) return engine::Err(NetcodeError::ChallengeWrongSize);
    return read_fields<ChallengeBody>(body, NetcodeError::ChallengeWrongSize);
}

Bytes write_keep_alive(const KeepAliveBody& body) { return write_fields(body); }

engine::Result<KeepAliveBody, NetcodeError> read_keep_alive(ByteSpan body) {
    if (body.size() != size_of<KeepAliveBody>()) return engine::Err(NetcodeError::KeepAliveWrongSize);
    return read_fields<KeepAliveBody>(body, NetcodeError::KeepAliveWrongSize);
}

// There is no associated data, so only the key and the sequence tie the token down; opening it
// needs the same sequence again.
std::array<std::uint8_t, challenge_token_bytes> seal_challenge_token(const ChallengeToken& token,
                                                                     std::uint64_t sequence, const Key& key) {
    crypto_ready();
    Bytes plain = write_fields(token);
    // Padding gives the sealed token its fixed size, and open_challenge_token() ignores it.
    plain.resize(plain_challenge_bytes, 0);
    const auto nonce = packet_nonce(sequence);
    std::array<std::uint8_t, challenge_token_bytes> sealed{};
    unsigned long long sealed_length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), &sealed_length, plain.data(), plain.size(),
                                              nullptr, 0, nullptr, nonce.data(), key.data());
    sodium_memzero(plain.data(), plain.size());
    return sealed;
}

engine::Result<ChallengeToken, NetcodeError> open_challenge_token(
    const std::array<std::uint8_t, challenge_token_bytes>& sealed, std::uint64_t sequence, const Key& key) {
    crypto_ready();
    const auto nonce = packet_nonce(sequence);
    std::array<std::uint8_t, plain_challenge_bytes> plain{};
    unsigned long long plain_length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &plain_length, nullptr, sealed.data(),
                                                  sealed.size(), nullptr, 0, nonce.data(), key.data()) != 0)
        return engine::Err(NetcodeError::ChallengeTokenAuthentication);
    return read_fields<ChallengeToken>(plain, NetcodeError::ChallengeTokenAuthentication);
}

void ReplayProtection::reset() {
    most_recent_ = 0;
    // UINT64_MAX marks an empty slot; zero would not do, because 0 is a valid sequence.
    received_.fill(UINT64_MAX);
}

bool ReplayProtection::already_received(std::uint64_t sequence) const {
    // The first test keeps the subtraction from wrapping while the window is not yet full. With a
    // window of 256 and 1000 as the newest, 744 and everything below is refused as too old.
    if (most_recent_ >= replay_window && sequence <= most_recent_ - replay_window) return true;
    const std::uint64_t seen = received_[sequence % replay_window];
    // Sequences a whole window apart share a slot, so an equal or newer number there refuses this
    // one. With a window of 256, once 261 is stored, 5 is refused.
    return seen != UINT64_MAX && seen >= sequence;
}

// Call it only for a sequence that already_received() did not refuse; an older one would overwrite
// a newer number in the shared slot.
void ReplayProtection::advance(std::uint64_t sequence) {
    if (sequence > most_recent_) most_recent_ = sequence;
    received_[sequence % replay_window] = sequence;
}

}  // namespace engine::net::netcode

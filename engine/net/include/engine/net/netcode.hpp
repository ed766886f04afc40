// The secure connection layer's bytes: connect tokens, the connection request, and the sealed packets
// (prefix byte, sequence, ChaCha20-Poly1305 body) with their typed bodies. Every fixed-width integer of
// this layer is written most significant byte first; only the sequence after the prefix is not.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/net/address.hpp"
#include "engine/net/bytes.hpp"
#include "engine/net/errors.hpp"
#include "engine/net/netcode_key.hpp"
#include "engine/net/random.hpp"

namespace engine::net::netcode {

inline constexpr std::array<std::uint8_t, 13> version_info = {'N', 'E', 'T', 'C', 'O', 'D', 'E',
                                                              ' ', '1', '.', '0', '2', 0};
inline constexpr std::size_t key_bytes = 32;
inline constexpr std::size_t mac_bytes = 16;
inline constexpr std::size_t token_nonce_bytes = 24;
inline constexpr std::size_t user_data_bytes = 256;
inline constexpr std::size_t private_token_bytes = 1024;
inline constexpr std::size_t request_packet_bytes = 1 + 13 + 8 + 8 + token_nonce_bytes + private_token_bytes;
inline constexpr std::size_t challenge_token_bytes = 300;
inline constexpr std::size_t max_payload_bytes = 1200;
inline constexpr std::size_t max_token_addresses = 32;
inline constexpr std::size_t replay_window = 256;

// The per-connection keys drawn fresh for every token; the shared connection key is a NetcodeKey.
using Key = std::array<std::uint8_t, key_bytes>;
using TokenNonce = std::array<std::uint8_t, token_nonce_bytes>;

enum class PacketType : std::uint8_t {
    Request = 0,
    Denied = 1,
    Challenge = 2,
    Response = 3,
    KeepAlive = 4,
    Payload = 5,
    Disconnect = 6,
};
inline constexpr std::uint8_t packet_type_count = 7;

enum class DeniedReason : std::uint8_t {
    ServerFull = 0,
    Banned = 1,
    InternalError = 2,
    AlreadyConnected = 3,
    TokenAlreadyUsed = 4,
    InvalidToken = 5,
    Custom = 6,
};

struct Denied {
    DeniedReason reason = DeniedReason::ServerFull;
    std::string text;  // only with Custom; UTF-8, at most 255 bytes
    friend bool operator==(const Denied&, const Denied&) = default;
};

// The part of a connect token that only the server can read.
struct PrivateToken {
    std::uint64_t client_id = 0;
    std::uint32_t timeout_seconds = 0;
    std::vector<SocketAddress> server_addresses;
    Key client_to_server_key{};
    Key server_to_client_key{};
    std::array<std::uint8_t, user_data_bytes> user_data{};
    friend bool operator==(const PrivateToken&, const PrivateToken&) = default;
};

struct ConnectToken {
    std::uint64_t protocol_id = 0;
    std::uint64_t create_timestamp = 0;
    std::uint64_t expire_timestamp = 0;
    TokenNonce nonce{};
    PrivateToken private_data;
};

struct TokenSettings {
    std::uint64_t protocol_id = 0;
    std::uint64_t client_id = 0;
    SocketAddress server;
    std::uint32_t expiry_seconds = 30;
    std::uint32_t timeout_seconds = 3;
};

// A fresh token: nonce, then the client-to-server key, then the server-to-client key drawn from random.
ConnectToken make_connect_token(const TokenSettings& settings, std::uint64_t unix_seconds,
                                RandomSource& random);

// 1024 bytes: the private data padded with zeros and sealed with XChaCha20-Poly1305 under the shared key.
Bytes encrypt_private_token(const PrivateToken& token, std::uint64_t protocol_id,
                            std::uint64_t expire_timestamp, const TokenNonce& nonce, const NetcodeKey& key);
engine::Result<PrivateToken, NetcodeError> decrypt_private_token(ByteSpan sealed, std::uint64_t protocol_id,
                                                                 std::uint64_t expire_timestamp,
                                                                 const TokenNonce& nonce,
                                                                 const NetcodeKey& key);
// The plain private data as it is sealed (1008 bytes); exposed for the reader's fuzzing.
Bytes write_private_token(const PrivateToken& token);
engine::Result<PrivateToken, NetcodeError> read_private_token(ByteSpan plain);

struct ConnectionRequest {
    std::uint64_t protocol_id = 0;
    std::uint64_t expire_timestamp = 0;
    TokenNonce nonce{};
    std::array<std::uint8_t, private_token_bytes> sealed_token{};
};

Bytes write_request(const ConnectionRequest& request);
// Reads a request of exactly 1078 bytes with the right version text; the token stays sealed.
engine::Result<ConnectionRequest, NetcodeError> read_request(ByteSpan packet);
ConnectionRequest request_from_token(const ConnectToken& token, const NetcodeKey& key);

// The fewest bytes (1..8) that hold a sequence number.
std::uint8_t sequence_bytes(std::uint64_t sequence);
std::array<std::uint8_t, 12> packet_nonce(std::uint64_t sequence);
std::array<std::uint8_t, 22> packet_associated_data(std::uint64_t protocol_id, std::uint8_t prefix);

// Seals a packet of any type but Request: prefix, sequence, encrypted body and tag.
Bytes seal_packet(PacketType type, std::uint64_t sequence, ByteSpan body, const Key& key,
                  std::uint64_t protocol_id);
// The same into a caller's buffer (at least 9 + body + 16 bytes); returns the packet's length.
std::size_t seal_packet_into(std::span<std::uint8_t> out, PacketType type, std::uint64_t sequence,
                             ByteSpan body, const Key& key, std::uint64_t protocol_id);

struct OpenedPacket {
    PacketType type = PacketType::Payload;
    std::uint64_t sequence = 0;
    Bytes body;
};

// Opens a sealed packet (not a Request); fails on a bad prefix, a length that does not fit its type,
// or failed authentication. The body is checked by the typed readers below.
engine::Result<OpenedPacket, NetcodeError> open_packet(ByteSpan packet, const Key& key,
                                                       std::uint64_t protocol_id);

engine::Result<Bytes, NetcodeError> write_denied(const Denied& denied);
engine::Result<Denied, NetcodeError> read_denied(ByteSpan body);

struct ChallengeBody {
    std::uint64_t token_sequence = 0;
    std::array<std::uint8_t, challenge_token_bytes> token{};
};
Bytes write_challenge(const ChallengeBody& body);
engine::Result<ChallengeBody, NetcodeError> read_challenge(ByteSpan body);

struct KeepAliveBody {
    std::uint32_t client_index = 0;
    std::uint32_t max_clients = 0;
};
Bytes write_keep_alive(const KeepAliveBody& body);
engine::Result<KeepAliveBody, NetcodeError> read_keep_alive(ByteSpan body);

// The server's challenge token: client id and user data, sealed under the server's own key.
struct ChallengeToken {
    std::uint64_t client_id = 0;
    std::array<std::uint8_t, user_data_bytes> user_data{};
};
std::array<std::uint8_t, challenge_token_bytes> seal_challenge_token(const ChallengeToken& token,
                                                                     std::uint64_t sequence, const Key& key);
engine::Result<ChallengeToken, NetcodeError> open_challenge_token(
    const std::array<std::uint8_t, challenge_token_bytes>& sealed, std::uint64_t sequence, const Key& key);

// Keep-alive, payload and disconnect packets pass this once per sequence number, within the last 256.
class ReplayProtection {
  public:
    ReplayProtection() { reset(); }
    void reset();
    bool already_received(std::uint64_t sequence) const;
    void advance(std::uint64_t sequence);

  private:
    std::uint64_t most_recent_ = 0;
    std::array<std::uint64_t, replay_window> received_{};
};

}  // namespace engine::net::netcode

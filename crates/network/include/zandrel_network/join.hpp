// The join handshake's two messages, the reason a server gives for turning a client away, and the
// German one-line text the player sees for it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "engine/core/result.hpp"
#include "engine/net/bytes.hpp"
#include "engine/net/protocol.hpp"
#include "zandrel_world_data/identity.hpp"

namespace zandrel_network {

inline constexpr std::uint32_t protocol_version = 5;

struct JoinRequest {
    std::uint32_t protocol_version = 0;
    std::uint64_t map_hash = 0;
    std::string build_id;
    zandrel_world_data::identity::CharacterId character_id;
    friend bool operator==(const JoinRequest&, const JoinRequest&) = default;
};

struct RejectReason {
    struct ProtocolVersion {
        std::uint32_t server = 0;
        friend bool operator==(const ProtocolVersion&, const ProtocolVersion&) = default;
    };
    struct MapHash {
        std::uint64_t server = 0;
        friend bool operator==(const MapHash&, const MapHash&) = default;
    };
    std::variant<ProtocolVersion, MapHash> value;
    friend bool operator==(const RejectReason&, const RejectReason&) = default;
};

struct JoinRejected {
    RejectReason reason;
    friend bool operator==(const JoinRejected&, const JoinRejected&) = default;
};

// Why a join message could not be read, naming what was expected ("… expected struct JoinRequest").
struct JoinDecodeError {
    std::string message;
    friend bool operator==(const JoinDecodeError&, const JoinDecodeError&) = default;
};

engine::net::Bytes encode_join_request(const JoinRequest& request);
engine::Result<JoinRequest, JoinDecodeError> decode_join_request(engine::net::ByteSpan bytes);
engine::net::Bytes encode_join_rejected(const JoinRejected& rejected);
engine::Result<JoinRejected, JoinDecodeError> decode_join_rejected(engine::net::ByteSpan bytes);

// The player's text for a rejection, given the client's own protocol version.
std::string rejection_text(const RejectReason& reason, std::uint32_t client_protocol_version);

// Type names by which the join channel and messages enter the registries.
inline constexpr std::string_view join_channel_name = "zandrel_network::protocol::JoinChannel";
inline constexpr std::string_view join_request_name = "zandrel_network::protocol::JoinRequest";
inline constexpr std::string_view join_rejected_name = "zandrel_network::protocol::JoinRejected";
inline constexpr std::string_view player_input_name = "zandrel_world_data::input::PlayerInput";

// Reliable and ordered; resend after 1.5 × RTT with no minimum; every pass; priority 1.
engine::net::ChannelSettings join_channel_settings();

}  // namespace zandrel_network

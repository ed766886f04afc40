// The transport packet inside each payload of the secure connection: a 13-byte header with
// acknowledgements and the sender's tick, then either message groups per channel or one fragment of a
// large message followed by groups. Reading checks every count and length against the packet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/net/bytes.hpp"
#include "engine/net/errors.hpp"

namespace engine::net {

enum class TransportPacketType : std::uint8_t {
    Messages = 0,
    Fragment = 1,
    MessagesCompressed = 2,
    FragmentCompressed = 3,
    AcksOnly = 4,
};

inline constexpr std::size_t transport_header_bytes = 13;
inline constexpr std::uint16_t no_packet_received = 0xFFFF;
// Bytes a packet leaves for other fields when it carries one fragment.
inline constexpr std::size_t fragment_overhead_bytes = 36;

struct TransportHeader {
    TransportPacketType type = TransportPacketType::Messages;
    std::uint16_t packet_id = 0;
    std::uint16_t last_received = no_packet_received;
    std::uint32_t ack_bits = 0;
    std::uint32_t tick = 0;
    friend bool operator==(const TransportHeader&, const TransportHeader&) = default;
};

struct WireMessage {
    std::optional<std::uint16_t> id;
    Bytes body;
    friend bool operator==(const WireMessage&, const WireMessage&) = default;
};

struct MessageGroup {
    std::uint16_t channel = 0;
    std::vector<WireMessage> messages;  // 1 to 255
    friend bool operator==(const MessageGroup&, const MessageGroup&) = default;
};

struct WireFragment {
    std::uint16_t channel = 0;
    std::uint16_t message_id = 0;
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    std::uint8_t compression = 0;  // written in fragment 0 only
    Bytes bytes;
    friend bool operator==(const WireFragment&, const WireFragment&) = default;
};

struct TransportPacket {
    TransportHeader header;
    std::optional<WireFragment> fragment;
    std::vector<MessageGroup> groups;
    friend bool operator==(const TransportPacket&, const TransportPacket&) = default;
};

// A packet to be written whose message bytes stay with their owner: what a sending pass builds, so that
// no message is copied on its way into a packet.
struct WireMessageRef {
    std::optional<std::uint16_t> id;
    ByteSpan body;
};
struct MessageGroupRef {
    std::uint16_t channel = 0;
    std::vector<WireMessageRef> messages;  // 1 to 255
};
struct WireFragmentRef {
    std::uint16_t channel = 0;
    std::uint16_t message_id = 0;
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    std::uint8_t compression = 0;
    ByteSpan bytes;
};
struct TransportPacketRef {
    TransportHeader header;
    std::optional<WireFragmentRef> fragment;
    std::vector<MessageGroupRef> groups;
};

// Bounds that a reader applies to what a peer may claim.
struct TransportLimits {
    std::uint16_t channel_count = 0;
    std::uint32_t max_fragments = 1024;
};

// The largest fragment s with s + its varint length within limit − 36 (1162 at a 1200-byte limit).
std::size_t fragment_size_for(std::size_t packet_size_limit);

void write_transport_header(Bytes& out, const TransportHeader& header);
Bytes write_transport_packet(const TransportPacket& packet);
Bytes write_transport_packet(const TransportPacketRef& packet);
// Reads a whole packet; compressed types and any malformed part fail the packet as a whole.
engine::Result<TransportPacket, TransportError> read_transport_packet(ByteSpan bytes,
                                                                      const TransportLimits& limits);

// Bytes one message takes inside a group (id marker, id, length, body).
std::size_t wire_message_size(bool with_id, std::size_t body_size);
// Bytes a fragment takes after the header (channel, message id, index, count, compression, length, bytes).
std::size_t fragment_wire_size(const WireFragmentRef& fragment);

}  // namespace engine::net

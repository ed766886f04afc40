// What both ends must register alike: channels, message kinds and replicated components, numbered in
// registration order, with the digests that the protocol check and the replication check compare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/net/bytes.hpp"
#include "engine/net/errors.hpp"
#include "engine/net/transport.hpp"

namespace engine::net {

// Sent by the server when a client connects; each digest covers one registry.
struct ProtocolCheck {
    std::optional<std::uint64_t> messages;
    std::optional<std::uint64_t> components;
    std::optional<std::uint64_t> channels;

    // ProtocolCheck { messages: Some(0x…), components: None, channels: Some(0x…) }
    std::string debug() const;
    friend bool operator==(const ProtocolCheck&, const ProtocolCheck&) = default;
};

Bytes encode_protocol_check(const ProtocolCheck& check);
engine::Result<ProtocolCheck, MessageError> decode_protocol_check(ByteSpan record);

// Digest of one registry: SeaHash over every type name in order, each followed by 0xFF.
std::uint64_t registry_digest(const std::vector<std::string>& type_names);

struct ReplicationRule {
    std::string type_name;
    std::uint64_t priority = 1;
};

class ProtocolRegistry {
  public:
    std::uint16_t add_channel(std::string type_name, ChannelSettings settings);
    // Message kinds are not tied to a channel: the sender names the channel of each message.
    std::uint16_t add_message(std::string type_name);
    std::uint16_t add_component(std::string type_name);
    void add_replication_rule(ReplicationRule rule);
    // Puts other rules in place, as a peer built from another registration would have them.
    void replace_replication_rules(std::vector<ReplicationRule> rules) { rules_ = std::move(rules); }

    std::optional<std::uint16_t> channel(std::string_view type_name) const;
    std::optional<std::uint16_t> message(std::string_view type_name) const;
    std::vector<ChannelSettings> channel_settings() const;
    std::size_t message_count() const { return messages_.size(); }
    const std::vector<std::string>& components() const { return components_; }
    const std::vector<ReplicationRule>& replication_rules() const { return rules_; }

    ProtocolCheck check() const;
    // Fails when a digest present in the server's check differs from ours, naming the registry.
    engine::Result<void, RegistryMismatch> verify(const ProtocolCheck& received) const;
    // XXH3-64 over the replication rules: per rule a byte 0, the priority as 8 bytes least significant
    // first, the type name and 0xFF.
    std::uint64_t replication_digest() const;

  private:
    std::vector<std::pair<std::string, ChannelSettings>> channels_;
    std::vector<std::string> messages_;
    std::vector<std::string> components_;
    std::vector<ReplicationRule> rules_;
};

// A message body: its kind number as LEB128, then the record.
Bytes encode_message(std::uint16_t kind, ByteSpan record);
struct DecodedMessage {
    std::uint16_t kind = 0;
    ByteSpan record;
};
engine::Result<DecodedMessage, MessageError> decode_message(ByteSpan body, std::size_t kind_count);

// Type names of the layer's own channels and messages, registered before the game's.
namespace names {
inline constexpr std::string_view time_sync_channel = "quillmere::net::TimeSyncChannel";
inline constexpr std::string_view update_channel = "quillmere::net::ReplicationUpdateChannel";
inline constexpr std::string_view mutate_channel = "quillmere::net::ReplicationMutateChannel";
inline constexpr std::string_view ack_channel = "quillmere::net::ReplicationAckChannel";
inline constexpr std::string_view protocol_check_channel = "quillmere::net::ProtocolCheckChannel";
inline constexpr std::string_view input_channel = "quillmere::net::InputChannel";
inline constexpr std::string_view ping = "quillmere::net::Ping";
inline constexpr std::string_view pong = "quillmere::net::Pong";
inline constexpr std::string_view protocol_check = "quillmere::net::ProtocolCheck";
inline constexpr std::string_view replication_check = "quillmere::net::ReplicationCheck";
inline constexpr std::string_view replication_role = "quillmere::net::ReplicationRole";
}  // namespace names

// Registers the layer's own channels and messages (time sync, replication, protocol check).
void register_layer_protocol(ProtocolRegistry& registry);
// Registers the input channel and the input message for one input type name.
void register_input_protocol(ProtocolRegistry& registry, std::string_view input_type_name);

}  // namespace engine::net

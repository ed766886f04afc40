// Registries, digests and the layer's own registrations.
#include "engine/net/protocol.hpp"

#include <fmt/format.h>
#include <xxhash.h>

#include "engine/ecs/ecs.hpp"
#include "engine/net/seahash.hpp"

namespace engine::net {
namespace {

// Keeps ordered lists of channel, message and component names, in which a name's position is its
// id, and boils them down to digests two peers can compare. The register functions fill a
// registry, check() hashes its lists, encode_protocol_check and decode_protocol_check carry the
// result over the wire, and verify() compares it with the receiver's own. Because ids are
// positions, both peers must register the same names in the same order. encode_message and
// decode_message put such an id in front of a record.
void write_optional_u64(ByteWriter& w, const std::optional<std::uint64_t>& v) {
    w.u8(v ? 1 : 0);
    if (v) w.leb128(*v);
}

// Tag 1 is followed by a value and tag 0 by nothing; another tag fails the reader, which
// decode_protocol_check sees through ok() after all three reads.
std::optional<std::uint64_t> read_optional_u64(ByteReader& r) {
    const std::uint8_t tag = r.u8();
    if (tag == 1) return r.leb128(64);
    if (tag != 0) r.fail();
    return std::nullopt;
}

std::string optional_text(const std::optional<std::uint64_t>& v) {
    // The width of 18 counts the "0x", so 255 gives Some(0x00000000000000ff).
    return v ? fmt::format("Some({:#018x})", *v) : std::string("None");
}

}  // namespace

std::string ProtocolCheck::debug() const {
    return fmt::format("ProtocolCheck {{ messages: {}, components: {}, channels: {} }}",
                       optional_text(messages), optional_text(components), optional_text(channels));
}

Bytes encode_protocol_check(const ProtocolCheck& check) {
    Bytes out;
    ByteWriter w(out);
    write_optional_u64(w, check.messages);
    write_optional_u64(w, check.components);
    write_optional_u64(w, check.channels);
    return out;
}

engine::Result<ProtocolCheck, MessageError> decode_protocol_check(ByteSpan record) {
    ByteReader r(record);
    ProtocolCheck check;
    check.messages = read_optional_u64(r);
    check.components = read_optional_u64(r);
    check.channels = read_optional_u64(r);
    // Reader failures are checked once, after the last field. Leftover bytes are refused too, so a
    // record must be exactly three fields long; three zero bytes are the shortest, with no digest
    // set.
    if (!r.ok() || r.remaining() != 0) return engine::Err(MessageError::MalformedProtocolCheck);
    return check;
}

// Hashes the names in list order, so the same names registered in another order give another
// digest.
std::uint64_t registry_digest(const std::vector<std::string>& type_names) {
    SeaHasher h;
    const std::uint8_t separator = 0xFF;
    for (const std::string& name : type_names) {
        h.update(ByteSpan(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
        // Marks where a name ends: without it {"ab", "c"} and {"a", "bc"} would both feed the
        // bytes "abc".
        h.update(ByteSpan(&separator, 1));
    }
    return h.finish();
}

// Returns the new entry's position as its id. Duplicates are not refused, and channel() then finds
// the first of them.
std::uint16_t ProtocolRegistry::add_channel(std::string type_name, ChannelSettings settings) {
    channels_.emplace_back(std::move(type_name), settings);
    return static_cast<std::uint16_t>(channels_.size() - 1);
}

std::uint16_t ProtocolRegistry::add_message(std::string type_name) {
    messages_.push_back(std::move(type_name));
    return static_cast<std::uint16_t>(messages_.size() - 1);
}

std::uint16_t ProtocolRegistry::add_component(std::string type_name) {
    components_.push_back(std::move(type_name));
    return static_cast<std::uint16_t>(components_.size() - 1);
}

void ProtocolRegistry::add_replication_rule(ReplicationRule rule) { rules_.push_back(std::move(rule)); }

std::optional<std::uint16_t> ProtocolRegistry::channel(std::string_view type_name) const {
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].first == type_name) return static_cast<std::uint16_t>(i);
    return std::nullopt;
}

std::optional<std::uint16_t> ProtocolRegistry::message(std::string_view type_name) const {
    for (std::size_t i = 0; i < messages_.size(); ++i)
        if (messages_[i] == type_name) return static_cast<std::uint16_t>(i);
    return std::nullopt;
}

std::vector<ChannelSettings> ProtocolRegistry::channel_settings() const {
    std::vector<ChannelSettings> out;
    for (const auto& c : channels_) out.push_back(c.second);
    return out;
}

// Channels go in by name alone, so peers whose settings differ under equal names still get equal
// digests.
ProtocolCheck ProtocolRegistry::check() const {
    std::vector<std::string> channels;
    for (const auto& c : channels_) channels.push_back(c.first);
    return ProtocolCheck{registry_digest(messages_), registry_digest(components_), registry_digest(channels)};
}

// A digest the peer left out is not compared. When several differ, the first in the order
// messages, components, channels is the one reported.
engine::Result<void, RegistryMismatch> ProtocolRegistry::verify(const ProtocolCheck& received) const {
    const ProtocolCheck own = check();
    if (received.messages && received.messages != own.messages)
        return engine::Err(RegistryMismatch::Messages);
    if (received.components && received.components != own.components)
        return engine::Err(RegistryMismatch::Components);
    if (received.channels && received.channels != own.channels)
        return engine::Err(RegistryMismatch::Channels);
    return {};
}

// Takes in the priority and type name of the rules, in the order they were added.
std::uint64_t ProtocolRegistry::replication_digest() const {
    Bytes bytes;
    for (const ReplicationRule& rule : rules_) {
        bytes.push_back(0);
        // Lowest byte first, spelled out by shifts so that the digest does not depend on the
        // machine's byte order.
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(rule.priority >> (8 * i)));
        bytes.insert(bytes.end(), rule.type_name.begin(), rule.type_name.end());
        bytes.push_back(0xFF);
    }
    return XXH3_64bits(bytes.data(), bytes.size());
}

Bytes encode_message(std::uint16_t kind, ByteSpan record) {
    Bytes out;
    // A 16-bit kind takes at most three LEB128 bytes: 65535 becomes FF FF 03.
    out.reserve(3 + record.size());
    ByteWriter w(out);
    w.leb128(kind);
    w.bytes(record);
    return out;
}

engine::Result<DecodedMessage, MessageError> decode_message(ByteSpan body, std::size_t kind_count) {
    ByteReader r(body);
    const std::uint64_t kind = r.leb128(32);
    // Compared at full width before the cast below: with 5 kinds, 65537 is refused instead of
    // being cut down to kind 1.
    if (!r.ok() || kind >= kind_count) return engine::Err(MessageError::UnknownKind);
    return DecodedMessage{static_cast<std::uint16_t>(kind), body.subspan(r.position())};
}

// The order of these calls sets the ids. In an empty registry the channels get 0 to 4 and the
// messages 0 to 3, so moving or inserting a call changes both the ids and the digests.
void register_layer_protocol(ProtocolRegistry& registry) {
    using std::chrono::milliseconds;
    registry.add_channel(std::string(names::time_sync_channel), {ChannelMode::UnorderedUnreliable});
    // Updates in order: the client cannot tell that an earlier one is missing, and a late older one would
    // undo newer state. Mutations stay unreliable: the server resends what is not acknowledged.
    registry.add_channel(std::string(names::update_channel),
                         {ChannelMode::OrderedReliable, Duration(0), 1.5f, Duration(0), 1.0f});
    registry.add_channel(std::string(names::mutate_channel), {ChannelMode::UnorderedUnreliable});
    registry.add_channel(std::string(names::ack_channel),
                         {ChannelMode::UnorderedReliable, Duration(0), 1.5f, Duration(0), 1.0f});
    registry.add_channel(std::string(names::protocol_check_channel),
                         {ChannelMode::OrderedReliable, Duration(0), 1.5f, Duration(0), 1.0f});
    registry.add_message(std::string(names::ping));
    registry.add_message(std::string(names::pong));
    registry.add_message(std::string(names::protocol_check));
    registry.add_message(std::string(names::replication_check));
}

void register_input_protocol(ProtocolRegistry& registry, std::string_view input_type_name) {
    registry.add_channel(std::string(names::input_channel),
                         {ChannelMode::SequencedUnreliable, Duration(0), 1.5f, Duration(0), 3.0f});
    // The input type is part of the registered name, so peers built with different input types get
    // different message digests and verify() reports Messages.
    registry.add_message(fmt::format("quillmere::net::InputMessage<{}>", input_type_name));
}

}  // namespace engine::net

// The bytes of the replication messages: update and mutate messages from the server, acknowledgements
// from the client, the compact entity form and component blocks. Readers check every count and length
// against what is left and never allocate more than the input could describe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/net/bytes.hpp"

namespace engine::net {

enum class ReplicationFailure : std::uint8_t {
    UnexpectedEnd,
    MalformedInteger,
    UnknownFunction,  // a function index the registry does not hold
    InvalidValue,     // a component value its decoder refused
    BlockMismatch,    // a component block whose values do not fill it exactly
    CountTooLarge,    // an entry count larger than the bytes left could hold
};

struct ReplicationError {
    ReplicationFailure kind = ReplicationFailure::UnexpectedEnd;
    std::size_t offset = 0;
    std::string detail;
    friend bool operator==(const ReplicationError&, const ReplicationError&) = default;
};

// "unexpected end of message at byte 3", "unknown replication function 40 at byte 7", …
std::string to_string(const ReplicationError& error);

namespace update_flags {
inline constexpr std::uint8_t user_data = 1, mappings = 2, despawns = 4, removals = 8, changes = 16;
}
namespace mutate_flags {
inline constexpr std::uint8_t user_data = 1, message_count = 2, mutations = 4;
}

// Ticks wrap; a is after b when the signed difference is positive.
inline std::int32_t tick_difference(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b);
}

// Index shifted left by one, the low bit saying whether a generation follows.
void write_entity(ByteWriter& out, Entity entity);
Result<Entity, ReplicationError> read_entity(ByteReader& in);

struct Mapping {
    Entity entity;
    std::uint64_t signature = 0;
    friend bool operator==(const Mapping&, const Mapping&) = default;
};
struct Removal {
    Entity entity;
    std::vector<std::uint16_t> functions;
    friend bool operator==(const Removal&, const Removal&) = default;
};
// An entity with a component block: function indices, each followed by its value's bytes.
struct EntityBlock {
    Entity entity;
    Bytes block;
    friend bool operator==(const EntityBlock&, const EntityBlock&) = default;
};
void append_component(Bytes& block, std::uint16_t function, ByteSpan value);

struct UpdateMessage {
    std::uint32_t tick = 0;
    std::optional<Bytes> user_data;
    std::vector<Mapping> mappings;
    std::vector<Entity> despawns;
    std::vector<Removal> removals;
    std::vector<EntityBlock> changes;
};
// Sections with no entries are left out, and the last present one carries no count.
Bytes encode_update(const UpdateMessage& message);

struct MutateMessage {
    std::uint16_t index = 0;
    std::uint32_t update_tick = 0;
    std::uint32_t message_tick = 0;
    std::optional<Bytes> user_data;
    std::optional<std::uint32_t> message_count;
    std::vector<EntityBlock> mutations;
};
Bytes encode_mutate(const MutateMessage& message);

// Mutate indices, two bytes each, least significant first.
Bytes encode_ack(std::span<const std::uint16_t> indices);

struct UpdateHeader {
    std::uint8_t flags = 0;
    std::uint32_t tick = 0;
    ByteSpan user_data;
    std::size_t body = 0;  // where the first section starts
};
Result<UpdateHeader, ReplicationError> read_update_header(ByteSpan message);

struct MutateHeader {
    std::uint8_t flags = 0;
    std::uint16_t index = 0;
    std::uint32_t update_tick = 0;
    std::uint32_t message_tick = 0;
    ByteSpan user_data;
    std::optional<std::uint32_t> message_count;
    std::size_t body = 0;  // where the mutations start
};
Result<MutateHeader, ReplicationError> read_mutate_header(ByteSpan message);

// Reads an entry count; refused when even one byte per entry would run past the end.
Result<std::uint32_t, ReplicationError> read_count(ByteReader& in);
// A variable-length byte count and that many bytes.
Result<ByteSpan, ReplicationError> read_sized(ByteReader& in);
Result<std::uint32_t, ReplicationError> read_varint(ByteReader& in, unsigned bits);

}  // namespace engine::net

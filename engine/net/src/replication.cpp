// Encoding and header reading of the replication messages.
#include "engine/net/replication.hpp"

#include <fmt/format.h>

namespace engine::net {
namespace {

// Turns update, mutate and acknowledgement messages into bytes and reads back their headers and
// basic parts. An update is a flag byte, a tick, optional user data and then the sections its
// flags name; a mutate message adds an index and a second tick and ends in a run of entity blocks.
// The header readers stop where those sections or blocks begin and hand that position on as body.
// Writers and readers must keep the same field order, since nothing in the bytes names a field.
// Read errors carry the byte offset at which they arose.
std::string_view failure_text(ReplicationFailure kind) {
    switch (kind) {
        case ReplicationFailure::UnexpectedEnd:
            return "unexpected end of message";
        case ReplicationFailure::MalformedInteger:
            return "malformed variable-length integer";
        case ReplicationFailure::UnknownFunction:
            return "unknown replication function";
        case ReplicationFailure::InvalidValue:
            return "invalid component value";
        case ReplicationFailure::BlockMismatch:
            return "component block not consumed exactly";
        case ReplicationFailure::CountTooLarge:
            return "entry count larger than the message";
    }
    return "replication error";
}

// Every read failure other than a short message is reported as a malformed integer. The detail
// stays empty, so to_string prints just the text and the offset.
Unexpected<ReplicationError> from_read(const ReadError& e) {
    return Err(ReplicationError{e.kind == ReadFailure::UnexpectedEnd ? ReplicationFailure::UnexpectedEnd
                                                                     : ReplicationFailure::MalformedInteger,
                                e.offset,
                                {}});
}

// The length counts bytes, not entries; read_sized is the counterpart.
void write_sized(ByteWriter& w, ByteSpan bytes) {
    w.leb128(bytes.size());
    w.bytes(bytes);
}

}  // namespace

std::string to_string(const ReplicationError& error) {
    if (error.detail.empty()) return fmt::format("{} at byte {}", failure_text(error.kind), error.offset);
    return fmt::format("{} at byte {}: {}", failure_text(error.kind), error.offset, error.detail);
}

// The low bit of the first integer says whether a generation follows. Index 5 with generation 0 is
// written as 10 alone; with generation 3 it is 11, then 3.
void write_entity(ByteWriter& out, Entity entity) {
    const std::uint64_t v = (std::uint64_t{entity.index} << 1) | (entity.generation != 0 ? 1u : 0u);
    out.leb128(v);
    if (entity.generation != 0) out.leb128(entity.generation);
}

// The result is cut to 32 bits, so bits must not exceed 32.
Result<std::uint32_t, ReplicationError> read_varint(ByteReader& in, unsigned bits) {
    auto v = in.read_leb128(bits);
    if (!v) return from_read(v.error());
    return static_cast<std::uint32_t>(*v);
}

Result<Entity, ReplicationError> read_entity(ByteReader& in) {
    const std::size_t start = in.position();
    auto v = read_varint(in, 32);
    if (!v) return Err(v.error());
    Entity e{*v >> 1, 0};
    if ((*v & 1u) != 0) {
        auto generation = read_varint(in, 32);
        if (!generation) {
            // Puts the reader back before the index, so a failed read does not leave it halfway
            // through an entity. The error still tells where the generation failed.
            in.rewind(start);
            return Err(generation.error());
        }
        e.generation = *generation;
    }
    return e;
}

// The value gets no length of its own: whoever decodes the block finds the next function index
// only where this value's decoder stops.
void append_component(Bytes& block, std::uint16_t function, ByteSpan value) {
    ByteWriter w(block);
    w.leb128(function);
    w.bytes(value);
}

Bytes encode_update(const UpdateMessage& m) {
    std::uint8_t flags = 0;
    if (m.user_data) flags |= update_flags::user_data;
    if (!m.mappings.empty()) flags |= update_flags::mappings;
    if (!m.despawns.empty()) flags |= update_flags::despawns;
    if (!m.removals.empty()) flags |= update_flags::removals;
    if (!m.changes.empty()) flags |= update_flags::changes;
    // The last section present, in the order they are written below. It goes without an entry
    // count because it runs to the end of the message: with despawns and changes, only the
    // despawns are counted.
    const std::uint8_t last = flags & update_flags::changes    ? update_flags::changes
                              : flags & update_flags::removals ? update_flags::removals
                              : flags & update_flags::despawns ? update_flags::despawns
                              : flags & update_flags::mappings ? update_flags::mappings
                                                               : 0;
    Bytes out;
    ByteWriter w(out);
    w.u8(flags);
    w.leb128(m.tick);
    if (m.user_data) write_sized(w, *m.user_data);
    auto count = [&](std::uint8_t section, std::size_t n) {
        if (section != last) w.leb128(n);
    };
    if (!m.mappings.empty()) {
        count(update_flags::mappings, m.mappings.size());
        for (const Mapping& e : m.mappings) {
            write_entity(w, e.entity);
            // A fixed eight bytes, lowest first, not a variable-length integer; the receiver skips
            // exactly eight.
            for (int i = 0; i < 8; ++i) w.u8(static_cast<std::uint8_t>(e.signature >> (8 * i)));
        }
    }
    if (!m.despawns.empty()) {
        count(update_flags::despawns, m.despawns.size());
        for (const Entity e : m.despawns) write_entity(w, e);
    }
    if (!m.removals.empty()) {
        count(update_flags::removals, m.removals.size());
        for (const Removal& r : m.removals) {
            write_entity(w, r.entity);
            // Gathered apart because the byte length has to come first and is not the number of
            // functions: indices 1 and 200 take three bytes.
            Bytes indices;
            ByteWriter iw(indices);
            for (const std::uint16_t f : r.functions) iw.leb128(f);
            write_sized(w, indices);
        }
    }
    if (!m.changes.empty()) {
        count(update_flags::changes, m.changes.size());
        for (const EntityBlock& c : m.changes) {
            write_entity(w, c.entity);
            write_sized(w, c.block);
        }
    }
    return out;
}

// The mutations are the one repeated part and run to the end of the message, so no count is
// written for them.
Bytes encode_mutate(const MutateMessage& m) {
    std::uint8_t flags = 0;
    if (m.user_data) flags |= mutate_flags::user_data;
    if (m.message_count) flags |= mutate_flags::message_count;
    if (!m.mutations.empty()) flags |= mutate_flags::mutations;
    Bytes out;
    ByteWriter w(out);
    w.u8(flags);
    // The index has a fixed width, low byte first: 0x1234 goes out as 34 12.
    w.u8(static_cast<std::uint8_t>(m.index));
    w.u8(static_cast<std::uint8_t>(m.index >> 8));
    w.leb128(m.update_tick);
    w.leb128(m.message_tick);
    if (m.user_data) write_sized(w, *m.user_data);
    if (m.message_count) w.leb128(*m.message_count);
    for (const EntityBlock& c : m.mutations) {
        write_entity(w, c.entity);
        write_sized(w, c.block);
    }
    return out;
}

// Two bytes per index, low byte first, with no count: the length of the message gives it. No
// indices give an empty message.
Bytes encode_ack(std::span<const std::uint16_t> indices) {
    Bytes out;
    out.reserve(indices.size() * 2);
    for (const std::uint16_t i : indices) {
        out.push_back(static_cast<std::uint8_t>(i));
        out.push_back(static_cast<std::uint8_t>(i >> 8));
    }
    return out;
}

Result<std::uint32_t, ReplicationError> read_count(ByteReader& in) {
    const std::size_t start = in.position();
    auto n = read_varint(in, 32);
    if (!n) return n;
    // An entry takes at least one byte, so a count of 10 with 4 bytes left cannot be true and is
    // refused before a caller loops on it.
    if (*n > in.remaining()) return Err(ReplicationError{ReplicationFailure::CountTooLarge, start, {}});
    return n;
}

// On success the reader stands just past the bytes, so callers get their start as position minus
// size. On a short message it goes back to before the length.
Result<ByteSpan, ReplicationError> read_sized(ByteReader& in) {
    const std::size_t start = in.position();
    auto n = read_varint(in, 32);
    if (!n) return Err(n.error());
    auto bytes = in.read_bytes(*n);
    if (!bytes) {
        in.rewind(start);
        return Err(ReplicationError{ReplicationFailure::UnexpectedEnd, start, {}});
    }
    return *bytes;
}

Result<UpdateHeader, ReplicationError> read_update_header(ByteSpan message) {
    ByteReader in(message);
    UpdateHeader h;
    auto flags = in.read_u8();
    if (!flags) return from_read(flags.error());
    h.flags = *flags;
    auto tick = read_varint(in, 32);
    if (!tick) return Err(tick.error());
    h.tick = *tick;
    if (h.flags & update_flags::user_data) {
        auto data = read_sized(in);
        if (!data) return Err(data.error());
        h.user_data = *data;
    }
    // Where the sections begin. They are not looked at here, so a good header says nothing about
    // the rest of the message.
    h.body = in.position();
    return h;
}

Result<MutateHeader, ReplicationError> read_mutate_header(ByteSpan message) {
    ByteReader in(message);
    MutateHeader h;
    auto flags = in.read_u8();
    if (!flags) return from_read(flags.error());
    h.flags = *flags;
    auto lo = in.read_u8();
    if (!lo) return from_read(lo.error());
    auto hi = in.read_u8();
    if (!hi) return from_read(hi.error());
    // The inverse of encode_mutate's two bytes: 34 and 12 give 0x1234.
    h.index = static_cast<std::uint16_t>(*lo | (*hi << 8));
    auto update_tick = read_varint(in, 32);
    if (!update_tick) return Err(update_tick.error());
    h.update_tick = *update_tick;
    auto message_tick = read_varint(in, 32);
    if (!message_tick) return Err(message_tick.error());
    h.message_tick = *message_tick;
    if (h.flags & mutate_flags::user_data) {
        auto data = read_sized(in);
        if (!data) return Err(data.error());
        h.user_data = *data;
    }
    // Comes after the user data, as encode_mutate writes it; swapping the two would misread both.
    if (h.flags & mutate_flags::message_count) {
        auto count = read_varint(in, 32);
        if (!count) return Err(count.error());
        h.message_count = *count;
    }
    h.body = in.position();
    return h;
}

}  // namespace engine::net

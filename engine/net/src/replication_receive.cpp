// Buffering and applying replication messages on the client.
#include "engine/net/replication_receive.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"

namespace engine::net {
namespace {

// Keeps incoming replication messages in tick order and applies them to the client's world.
// buffer_update and buffer_mutate read the header and store a copy of the message in the
// ReplicationReceiver; apply_replication later works through the updates first and then those
// mutations whose required update has been reached. The receiver's entity map, from server to
// client entities, links the two: updates add and erase entries, mutations just look them up.
// Function indices in a message are positions in the functions span, so its order must match the
// sender's. Malformed messages are logged or counted, and processing goes on with the next one.
constexpr std::string_view target = "net";
// The sections of an update message in the order they are applied.
constexpr std::uint8_t update_sections[] = {update_flags::mappings, update_flags::despawns,
                                            update_flags::removals, update_flags::changes};

// Holds a value between decode_block and write_block; function is its position in the functions
// span, already checked there.
struct DecodedComponent {
    std::size_t function = 0;
    ErasedValue value;
};

// Every value of one component block, or why the block is malformed.
Result<std::vector<DecodedComponent>, ReplicationError> decode_block(
    ByteSpan block, std::size_t block_offset, std::span<const ReplicationFunction> functions) {
    std::vector<DecodedComponent> out;
    ByteReader in(block);
    // Values carry no length, so the end of one is the start of the next index, and the block is
    // good only if the last value ends exactly at its end. An empty block gives an empty list.
    while (in.remaining() != 0) {
        // Errors count from the message body, not from the block, hence the added block_offset.
        const std::size_t at = block_offset + in.position();
        auto index = read_varint(in, 32);
        if (!index) return Err(ReplicationError{index.error().kind, at, {}});
        if (*index >= functions.size() || !functions[*index].fns || !functions[*index].fns->decode)
            return Err(
                ReplicationError{ReplicationFailure::UnknownFunction, at, fmt::format("index {}", *index)});
        // The decoder gets the whole block and moves offset past its value. The reader does not
        // see that and is brought level further down.
        std::size_t offset = in.position();
        auto value = functions[*index].fns->decode(block, offset);
        if (!value)
            return Err(ReplicationError{ReplicationFailure::InvalidValue, block_offset + in.position(),
                                        fmt::format("{}: {}", functions[*index].type_name, value.error())});
        // An end before the value's start or beyond the block would make the step below wrong. A
        // value that starts at 1 and ends at 5 moves the reader on by 4.
        if (offset < in.position() || offset > block.size())
            return Err(ReplicationError{ReplicationFailure::BlockMismatch, at, {}});
        (void)in.read_bytes(offset - in.position());
        out.push_back({*index, std::move(*value)});
    }
    return out;
}

// Runs on values that are already decoded, so it has no error to return. A function with a write
// route gets the tick as well; the others are inserted directly.
void write_block(World& world, Entity entity, std::vector<DecodedComponent>& values,
                 std::span<const ReplicationFunction> functions, std::uint32_t tick) {
    for (DecodedComponent& c : values) {
        const ReplicationFunction& f = functions[c.function];
        if (f.write) {
            f.write(world, entity, c.value, tick);
        } else if (world.alive(entity)) {
            // Liveness is asked again for each value, because a write route before it has had the
            // world in hand and may have despawned the entity.
            f.fns->insert(world, entity, c.value.data());
        }
    }
    // Records the tick that apply_mutate compares with, so that older mutations arriving later are
    // skipped.
    if (world.alive(entity)) world.insert(entity, ConfirmedTick{tick});
}

// Writes each value as it is read: what came before an error stays.
ReceiveTarget receive_target(const World& world, Entity entity, std::uint32_t tick) {
    // The Predicted and Interpolated marks are read now and not followed afterwards; apply_block
    // asks again after a write that may change them.
    return {entity, tick, world.has<Predicted>(entity), world.has<Interpolated>(entity)};
}

// Decodes and writes in a single pass, without the list decode_block builds. A function's receive
// route comes first, then its write route, then a plain insert. A block that fails midway keeps
// the values written before the failure.
Result<void, ReplicationError> apply_block(World& world, ReceiveTarget to, ByteSpan block,
                                           std::size_t block_offset,
                                           std::span<const ReplicationFunction> functions) {
    const Entity entity = to.entity;
    const std::uint32_t tick = to.tick;
    std::size_t offset = 0;
    std::string error;
    while (offset < block.size()) {
        const std::size_t at = block_offset + offset;
        std::uint32_t index = block[offset];
        // An index below 0x80 is a whole LEB128 integer in one byte and needs no reader. Index 200
        // is C8 01: it goes through the reader and moves offset by 2.
        if (index < 0x80) {
            ++offset;
        } else {
            ByteReader in(block.subspan(offset));
            auto wide = read_varint(in, 32);
            if (!wide) return Err(ReplicationError{wide.error().kind, at, {}});
            index = *wide;
            offset += in.position();
        }
        if (index >= functions.size() || !functions[index].fns || !functions[index].fns->decode)
            return Err(
                ReplicationError{ReplicationFailure::UnknownFunction, at, fmt::format("index {}", index)});
        const std::size_t before = offset;
        const ReplicationFunction& f = functions[index];
        bool ok = false;
        if (f.receive) {
            // This route decodes and writes by itself. It must move offset past the value, and on
            // failure its text in error goes into the message below.
            ok = f.receive(world, to, f, block, offset, error);
        } else if (auto value = f.fns->decode(block, offset)) {
            ok = true;
            if (f.write) {
                f.write(world, entity, *value, tick);
            } else {
                f.fns->insert(world, entity, value->data());
            }
        } else {
            error = std::move(value.error());
        }
        // The offset reported is the start of the value, after its index; an unknown function is
        // reported at the index itself.
        if (!ok)
            return Err(ReplicationError{ReplicationFailure::InvalidValue, block_offset + before,
                                        fmt::format("{}: {}", f.type_name, error)});
        // A route of its own (the role's) may mark the entity anew, which redirects the values after it.
        if (f.write && !f.routes_confirmed) to = receive_target(world, entity, tick);
        if (offset < before || offset > block.size())
            return Err(ReplicationError{ReplicationFailure::BlockMismatch, at, {}});
    }
    return {};
}

// One entry of an update's section, at `entry_at` of the message body, for the server entity `server`
// and the client entity it maps to (null when none).
struct UpdateEntry {
    // Position of the entry's first byte, used by errors that have no closer offset.
    std::size_t entry_at = 0;
    Entity server;
    Entity local;
};

// This client spawns nothing ahead of the server, so no signature can name one of ours.
Result<void, ReplicationError> apply_mapping(ByteReader& in, const UpdateEntry& e) {
    // The signature is not used, but its eight bytes must be consumed or the next entry would be
    // read from the middle of it.
    if (!in.read_bytes(8)) return Err(ReplicationError{ReplicationFailure::UnexpectedEnd, in.position(), {}});
    engine::log::warn(target, "mapping of server entity {} to an unknown signature ignored", e.server);
    return {};
}

void apply_despawn(World& world, ReplicationReceiver& r, const UpdateEntry& e) {
    // A server entity this client has no entry for is no error; there is nothing to despawn.
    if (e.local.is_null()) return;
    world.despawn_with_descendants(e.local);
    // Once the entry is gone, later changes for the same server entity spawn a new client entity
    // instead of meeting a dead one.
    r.entities.erase(e.server);
}

Result<void, ReplicationError> apply_removals(World& world, ByteReader& in, const UpdateEntry& e,
                                              std::span<const ReplicationFunction> functions,
                                              std::uint32_t tick) {
    // Taking the whole list at once leaves the outer reader at the next entry, whatever happens to
    // the indices inside.
    auto indices = read_sized(in);
    if (!indices) return Err(std::move(indices.error()));
    ByteReader list(*indices);
    while (list.remaining() != 0) {
        auto index = read_varint(list, 32);
        if (!index) return Err(ReplicationError{index.error().kind, e.entry_at, {}});
        // Unlike for values, a decode function is not asked for, since a removal carries no bytes
        // to decode.
        if (*index >= functions.size() || !functions[*index].fns)
            return Err(ReplicationError{ReplicationFailure::UnknownFunction, e.entry_at,
                                        fmt::format("index {}", *index)});
        // Goes on instead of returning, so the remaining indices are still checked and a malformed
        // list is reported even without a client entity.
        if (e.local.is_null() || !world.alive(e.local)) continue;
        // An empty value on the write route says "removed", so prediction and interpolation see removals
        // in their histories too.
        if (functions[*index].write) {
            functions[*index].write(world, e.local, ErasedValue{}, tick);
        } else {
            functions[*index].fns->remove(world, e.local);
        }
    }
    return {};
}

// The whole block is read before anything is written: a malformed block changes nothing.
Result<void, ReplicationError> apply_changes(World& world, ReplicationReceiver& r, ByteReader& in,
                                             const UpdateEntry& e,
                                             std::span<const ReplicationFunction> functions,
                                             std::uint32_t tick) {
    auto block = read_sized(in);
    if (!block) return Err(std::move(block.error()));
    // The reader is past the block by now: at position 20 with a block of 12 bytes, the block
    // began at 8.
    auto values = decode_block(*block, in.position() - block->size(), functions);
    if (!values) return Err(std::move(values.error()));
    Entity local = e.local;
    if (local.is_null()) {
        // The limit holds back new entities only; those already in the map keep receiving changes
        // when it is reached.
        if (r.entities.size() >= ReplicationLimits::max_entities)
            return Err(ReplicationError{ReplicationFailure::CountTooLarge, e.entry_at,
                                        "too many replicated entities"});
        local = world.spawn();
        // The entity is marked and mapped before its values are written, so write routes already
        // find it as a replica. An empty block gets this far too and spawns an entity without
        // replicated values.
        world.insert(local, Replicated{e.server});
        r.entities.insert(e.server, local);
    } else if (!world.alive(local)) {
        return {};  // the client despawned it; the server's word does not bring it back
    }
    write_block(world, local, *values, functions, tick);
    return {};
}

// Every present section but the last begins with its entry count; the last runs to the end.
std::uint8_t last_section(std::uint8_t flags) {
    // The sections are visited in the order they are applied, so the last match wins: mappings
    // with removals gives removals. Without any section the result is 0. This must agree with the
    // choice encode_update makes.
    std::uint8_t last = 0;
    for (const std::uint8_t s : update_sections)
        if (flags & s) last = s;
    return last;
}

// Applies one update, section by section; a malformed section ends it, keeping what was applied before.
// Offsets in its errors count from the message body.
Result<void, ReplicationError> apply_update_body(World& world, ReplicationReceiver& r,
                                                 const ReplicationReceiver::Pending& m,
                                                 std::span<const ReplicationFunction> functions) {
    ByteReader in(ByteSpan(m.bytes).subspan(m.body));
    // The stored bytes are the whole message, flags first. At least one byte is there, since the
    // header was read before buffering.
    const std::uint8_t flags = m.bytes[0];
    const std::uint8_t last = last_section(flags);
    // Despawns come before changes, so an update can drop a server entity and bring it back: the
    // first erases the map entry and the second spawns anew.
    for (const std::uint8_t section : update_sections) {
        if ((flags & section) == 0) continue;
        std::optional<std::uint32_t> count;
        if (section != last) {
            auto n = read_count(in);
            if (!n) return Err(std::move(n.error()));
            count = *n;
        }
        // A counted section stops at its count, and a count of 0 skips it. The last one has no
        // count and goes on until the bytes run out.
        for (std::uint32_t i = 0; count ? i < *count : in.remaining() != 0; ++i) {
            UpdateEntry e;
            e.entry_at = in.position();
            auto server = read_entity(in);
            if (!server) return Err(std::move(server.error()));
            e.server = *server;
            // Looked up afresh for each entry, because an earlier entry of the same update may
            // have added or erased the mapping.
            e.local = r.entities.find(e.server);
            Result<void, ReplicationError> applied;
            if (section == update_flags::mappings) {
                applied = apply_mapping(in, e);
            } else if (section == update_flags::despawns) {
                // Cannot fail, so applied keeps its initial success.
                apply_despawn(world, r, e);
            } else if (section == update_flags::removals) {
                applied = apply_removals(world, in, e, functions, m.message_tick);
            } else {
                applied = apply_changes(world, r, in, e, functions, m.message_tick);
            }
            if (!applied) return applied;
        }
    }
    return {};
}

Result<void, ReplicationError> apply_update(World& world, ReplicationReceiver& r,
                                            const ReplicationReceiver::Pending& m,
                                            std::span<const ReplicationFunction> functions) {
    auto applied = apply_update_body(world, r, m, functions);
    // Turns an offset within the body into one within the message: with the body at 3, an error at
    // 10 is reported at 13.
    if (!applied) applied.error().offset += m.body;
    return applied;
}

// Changes existing replicas and never spawns one. An entity that is missing or already newer is
// skipped, while a malformed entry ends the message and leaves the entries before it applied.
Result<void, ReplicationError> apply_mutate(World& world, ReplicationReceiver& r,
                                            const ReplicationReceiver::Pending& m,
                                            std::span<const ReplicationFunction> functions) {
    ByteReader in(ByteSpan(m.bytes).subspan(m.body));
    auto fail = [&](ReplicationError e) {
        e.offset += m.body;
        return Err(std::move(e));
    };
    while (in.remaining() != 0) {
        auto server = read_entity(in);
        if (!server) return fail(server.error());
        // Read before the entity is looked up, so that skipping an entry leaves the reader at the
        // next one.
        auto block = read_sized(in);
        if (!block) return fail(block.error());
        const Entity local = r.entities.find(*server);
        if (!world.alive(local)) {
            engine::log::debug(target, "mutation for server entity {} without a client entity ignored",
                               *server);
            continue;
        }
        const auto* confirmed = world.get<ConfirmedTick>(local);
        // Equal ticks pass, so several messages of one tick can each add values to an entity. With
        // tick 10 confirmed, 9 is skipped while 10 and 11 are applied.
        if (confirmed && tick_difference(m.message_tick, confirmed->tick) < 0) {
            engine::log::debug(target, "mutation of tick {} for {} older than its state of tick {} ignored",
                               m.message_tick, local, confirmed->tick);
            continue;
        }
        // Worked out before the values are written, so the confirmed pointer is not used after the
        // world has changed.
        const bool newer = !confirmed || confirmed->tick != m.message_tick;
        if (auto applied = apply_block(world, receive_target(world, local, m.message_tick), *block,
                                       in.position() - block->size(), functions);
            !applied)
            return fail(applied.error());
        // A failed block returns before this, so the entity keeps its former confirmed tick.
        if (newer) world.insert(local, ConfirmedTick{m.message_tick});
    }
    return {};
}

// The first malformed message of a connection is told in full, the others only counted.
template <class... Args>
void report_malformed(ReplicationReceiver& r, fmt::format_string<Args...> format, Args&&... args) {
    if (r.malformed_reported) {
        // Counted for summarise_malformed, which logs the number and resets it.
        ++r.malformed_unreported;
        return;
    }
    r.malformed_reported = true;
    engine::log::warn(target, format, std::forward<Args>(args)...);
}

// After every message of the same or an earlier tick, so equal ticks keep their order of arrival.
void insert_by_tick(std::vector<ReplicationReceiver::Pending>& list, ReplicationReceiver::Pending message) {
    // Needs the list in order already, which holds as long as messages enter through here. A new
    // tick 7 in 5, 7, 7, 9 lands just before the 9.
    auto at = std::upper_bound(
        list.begin(), list.end(), message.message_tick,
        [](std::uint32_t tick, const auto& e) { return tick_difference(tick, e.message_tick) < 0; });
    list.insert(at, std::move(message));
}

}  // namespace

// Gives for example "Health (once)"; any mode other than Once reads "on change".
std::string rule_name(std::string_view type_name, ReplicationMode mode) {
    return fmt::format("{} ({})", type_name, mode == ReplicationMode::Once ? "once" : "on change");
}

void buffer_update(ReplicationReceiver& r, ByteSpan message) {
    auto header = read_update_header(message);
    if (!header) {
        report_malformed(r, "unable to receive update message: {}", to_string(header.error()));
        return;
    }
    if (r.updates.size() >= ReplicationLimits::max_buffered_updates) {
        engine::log::error(target, "update message of tick {} dropped: too many waiting", header->tick);
        return;
    }
    // An update waits for no other, so its own tick fills both tick fields. The bytes are copied
    // whole, as the body offset and the flags count from the start of the message.
    insert_by_tick(r.updates,
                   {header->tick, header->tick, header->body, Bytes(message.begin(), message.end())});
}

void buffer_mutate(ReplicationReceiver& r, ByteSpan message) {
    auto header = read_mutate_header(message);
    if (!header) {
        report_malformed(r, "unable to buffer mutate message: {}", to_string(header.error()));
        return;
    }
    // Beyond these bounds a message is dropped unacknowledged, so the server sends its values again.
    if (r.mutates.size() >= ReplicationLimits::max_buffered_mutates ||
        r.acks.size() >= ReplicationLimits::max_acks_per_frame) {
        engine::log::warn(target, "mutate message {} dropped: too many waiting", header->index);
        return;
    }
    // Acknowledged when it is kept, not when it is applied: it may still wait here for its update,
    // and the server need not send it again meanwhile.
    r.acks.push_back(header->index);
    insert_by_tick(r.mutates, {header->update_tick, header->message_tick, header->body,
                               Bytes(message.begin(), message.end())});
}

// Stops asking for messages once the buffer is full, so the rest stay with the source instead of
// being dropped by buffer_update. A message with a malformed header adds nothing to the list and
// does not use up room.
void receive_updates(ReplicationReceiver& r, const std::function<std::optional<Bytes>()>& next) {
    while (r.updates.size() < ReplicationLimits::max_buffered_updates) {
        auto bytes = next();
        if (!bytes) return;
        buffer_update(r, *bytes);
    }
}

void summarise_malformed(ReplicationReceiver& r, Instant now) {
    if (r.malformed_unreported == 0) return;
    // The first summary comes at once, later ones at least a second apart. Messages counted in
    // between are not lost but go into the next summary.
    if (r.last_malformed_summary && now - *r.last_malformed_summary < std::chrono::seconds(1)) return;
    engine::log::warn(target, "{} more malformed replication messages dropped", r.malformed_unreported);
    r.malformed_unreported = 0;
    r.last_malformed_summary = now;
}

void apply_replication(World& world, ReplicationReceiver& r, std::span<const ReplicationFunction> functions) {
    // Applying touches only the world and the entity map, so the lists are worked in place and keep their
    // storage for the next frame's messages.
    for (const auto& m : r.updates) {
        if (auto applied = apply_update(world, r, m, functions); !applied)
            report_malformed(r, "update message of tick {} malformed: {}", m.message_tick,
                             to_string(applied.error()));
        // Set after a malformed update as well; otherwise mutations that need this tick would be
        // held back until a later update.
        r.last_update_tick = m.message_tick;
    }
    r.updates.clear();
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < r.mutates.size(); ++i) {
        auto& m = r.mutates[i];
        // Mutations wait until the update they build on has been applied. With the last update at
        // tick 40, one that needs 41 stays and one that needs 40 or 39 goes ahead. Before the
        // first update all of them wait.
        if (!r.last_update_tick || tick_difference(m.update_tick, *r.last_update_tick) >= 1) {
            // Closes the gaps while keeping the tick order: if entries 1 and 3 of five wait, they
            // move to 0 and 1. waiting never passes i, so no unvisited message is overwritten, and
            // the test avoids moving an entry onto itself.
            if (waiting != i) r.mutates[waiting] = std::move(m);
            ++waiting;
            continue;
        }
        if (auto applied = apply_mutate(world, r, m, functions); !applied)
            report_malformed(r, "mutate message of tick {} malformed: {}", m.message_tick,
                             to_string(applied.error()));
    }
    // Cuts off the applied messages and the moved-from leftovers behind those still waiting.
    r.mutates.resize(waiting);
}

}  // namespace engine::net

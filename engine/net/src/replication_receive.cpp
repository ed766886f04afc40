// Buffering and applying replication messages on the client.
#include "engine/net/replication_receive.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"

namespace engine::net {
namespace {

constexpr std::string_view target = "net";

struct DecodedComponent {
    std::size_t function = 0;
    ErasedValue value;
};

// Every value of one component block, or why the block is malformed.
Result<std::vector<DecodedComponent>, ReplicationError> decode_block(
    ByteSpan block, std::size_t block_offset, std::span<const ReplicationFunction> functions) {
    std::vector<DecodedComponent> out;
    ByteReader in(block);
    while (in.remaining() != 0) {
        const std::size_t at = block_offset + in.position();
        auto index = read_varint(in, 32);
        if (!index) return Err(ReplicationError{index.error().kind, at, {}});
        if (*index >= functions.size() || !functions[*index].fns || !functions[*index].fns->decode)
            return Err(
                ReplicationError{ReplicationFailure::UnknownFunction, at, fmt::format("index {}", *index)});
        std::size_t offset = in.position();
        auto value = functions[*index].fns->decode(block, offset);
        if (!value)
            return Err(ReplicationError{ReplicationFailure::InvalidValue, block_offset + in.position(),
                                        fmt::format("{}: {}", functions[*index].type_name, value.error())});
        if (offset < in.position() || offset > block.size())
            return Err(ReplicationError{ReplicationFailure::BlockMismatch, at, {}});
        (void)in.read_bytes(offset - in.position());
        out.push_back({*index, std::move(*value)});
    }
    return out;
}

void write_block(World& world, Entity entity, std::vector<DecodedComponent>& values,
                 std::span<const ReplicationFunction> functions, std::uint32_t tick) {
    for (DecodedComponent& c : values) {
        const ReplicationFunction& f = functions[c.function];
        if (f.write) {
            f.write(world, entity, c.value, tick);
        } else if (world.alive(entity)) {
            f.fns->insert(world, entity, c.value.data());
        }
    }
    if (world.alive(entity)) world.insert(entity, ConfirmedTick{tick});
}

// Writes each value as it is read: what came before an error stays.
Result<void, ReplicationError> apply_block(World& world, Entity entity, ByteSpan block,
                                           std::size_t block_offset,
                                           std::span<const ReplicationFunction> functions,
                                           std::uint32_t tick) {
    std::size_t offset = 0;
    std::string error;
    while (offset < block.size()) {
        const std::size_t at = block_offset + offset;
        std::uint32_t index = block[offset];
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
        if (f.write || !f.decode_insert) {
            auto value = f.fns->decode(block, offset);
            if (value) {
                ok = true;
                if (f.write) {
                    f.write(world, entity, *value, tick);
                } else {
                    f.fns->insert(world, entity, value->data());
                }
            } else {
                error = std::move(value.error());
            }
        } else {
            ok = f.decode_insert(world, entity, block, offset, error);
        }
        if (!ok)
            return Err(ReplicationError{ReplicationFailure::InvalidValue, block_offset + before,
                                        fmt::format("{}: {}", f.type_name, error)});
        if (offset < before || offset > block.size())
            return Err(ReplicationError{ReplicationFailure::BlockMismatch, at, {}});
    }
    return {};
}

// Applies one update; a malformed section ends it, keeping what was applied before.
Result<void, ReplicationError> apply_update(World& world, ReplicationReceiver& r,
                                            const ReplicationReceiver::Pending& m,
                                            std::span<const ReplicationFunction> functions) {
    ByteReader in(ByteSpan(m.bytes).subspan(m.body));
    const std::uint8_t flags = m.bytes[0];
    const std::uint8_t sections[] = {update_flags::mappings, update_flags::despawns, update_flags::removals,
                                     update_flags::changes};
    std::uint8_t last = 0;
    for (const std::uint8_t s : sections)
        if (flags & s) last = s;
    auto fail = [&](ReplicationError e) {
        e.offset += m.body;
        return Err(std::move(e));
    };
    for (const std::uint8_t section : sections) {
        if ((flags & section) == 0) continue;
        std::optional<std::uint32_t> count;
        if (section != last) {
            auto n = read_count(in);
            if (!n) return fail(n.error());
            count = *n;
        }
        for (std::uint32_t i = 0; count ? i < *count : in.remaining() != 0; ++i) {
            const std::size_t entry_at = in.position();
            auto server = read_entity(in);
            if (!server) return fail(server.error());
            const Entity local = r.entities.find(*server);
            if (section == update_flags::mappings) {
                auto signature = in.read_bytes(8);
                if (!signature)
                    return fail(ReplicationError{ReplicationFailure::UnexpectedEnd, in.position(), {}});
                // This client spawns nothing ahead of the server, so no signature can name one of ours.
                engine::log::warn(target, "mapping of server entity {} to an unknown signature ignored",
                                  *server);
            } else if (section == update_flags::despawns) {
                if (!local.is_null()) {
                    world.despawn_with_descendants(local);
                    r.entities.erase(*server);
                }
            } else if (section == update_flags::removals) {
                auto indices = read_sized(in);
                if (!indices) return fail(indices.error());
                ByteReader list(*indices);
                while (list.remaining() != 0) {
                    auto index = read_varint(list, 32);
                    if (!index) return fail(ReplicationError{index.error().kind, entry_at, {}});
                    if (*index >= functions.size() || !functions[*index].fns)
                        return fail(ReplicationError{ReplicationFailure::UnknownFunction, entry_at,
                                                     fmt::format("index {}", *index)});
                    if (local.is_null() || !world.alive(local)) continue;
                    // An empty value on the write route says "removed", so prediction and interpolation
                    // see removals in their histories too.
                    if (functions[*index].write) {
                        functions[*index].write(world, local, ErasedValue{}, m.message_tick);
                    } else {
                        functions[*index].fns->remove(world, local);
                    }
                }
            } else {
                auto block = read_sized(in);
                if (!block) return fail(block.error());
                auto values = decode_block(*block, in.position() - block->size(), functions);
                if (!values) return fail(values.error());
                Entity target_entity = local;
                if (target_entity.is_null()) {
                    if (r.entities.size() >= ReplicationLimits::max_entities)
                        return fail(ReplicationError{ReplicationFailure::CountTooLarge, entry_at,
                                                     "too many replicated entities"});
                    target_entity = world.spawn();
                    world.insert(target_entity, Replicated{*server});
                    r.entities.insert(*server, target_entity);
                } else if (!world.alive(target_entity)) {
                    continue;  // the client despawned it; the server's word does not bring it back
                }
                write_block(world, target_entity, *values, functions, m.message_tick);
            }
        }
    }
    return {};
}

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
        auto block = read_sized(in);
        if (!block) return fail(block.error());
        const Entity local = r.entities.find(*server);
        if (!world.alive(local)) {
            engine::log::debug(target, "mutation for server entity {} without a client entity ignored",
                               *server);
            continue;
        }
        const auto* confirmed = world.get<ConfirmedTick>(local);
        if (confirmed && tick_difference(m.message_tick, confirmed->tick) < 0) {
            engine::log::debug(target, "mutation of tick {} for {} older than its state of tick {} ignored",
                               m.message_tick, local, confirmed->tick);
            continue;
        }
        const bool newer = !confirmed || confirmed->tick != m.message_tick;
        if (auto applied =
                apply_block(world, local, *block, in.position() - block->size(), functions, m.message_tick);
            !applied)
            return fail(applied.error());
        if (newer) world.insert(local, ConfirmedTick{m.message_tick});
    }
    return {};
}

// After every message of the same or an earlier tick, so equal ticks keep their order of arrival.
void insert_by_tick(std::vector<ReplicationReceiver::Pending>& list, ReplicationReceiver::Pending message) {
    auto at = std::upper_bound(
        list.begin(), list.end(), message.message_tick,
        [](std::uint32_t tick, const auto& e) { return tick_difference(tick, e.message_tick) < 0; });
    list.insert(at, std::move(message));
}

}  // namespace

std::string rule_name(std::string_view type_name, ReplicationMode mode) {
    return fmt::format("{} ({})", type_name, mode == ReplicationMode::Once ? "once" : "on change");
}

void buffer_update(ReplicationReceiver& r, ByteSpan message) {
    auto header = read_update_header(message);
    if (!header) {
        engine::log::error(target, "unable to receive update message: {}", to_string(header.error()));
        return;
    }
    if (r.updates.size() >= ReplicationLimits::max_buffered_updates) {
        engine::log::error(target, "update message of tick {} dropped: too many waiting", header->tick);
        return;
    }
    insert_by_tick(r.updates,
                   {header->tick, header->tick, header->body, Bytes(message.begin(), message.end())});
}

void buffer_mutate(ReplicationReceiver& r, ByteSpan message) {
    auto header = read_mutate_header(message);
    if (!header) {
        engine::log::error(target, "unable to buffer mutate message: {}", to_string(header.error()));
        return;
    }
    // Beyond these bounds a message is dropped unacknowledged, so the server sends its values again.
    if (r.mutates.size() >= ReplicationLimits::max_buffered_mutates ||
        r.acks.size() >= ReplicationLimits::max_acks_per_frame) {
        engine::log::warn(target, "mutate message {} dropped: too many waiting", header->index);
        return;
    }
    r.acks.push_back(header->index);
    insert_by_tick(r.mutates, {header->update_tick, header->message_tick, header->body,
                               Bytes(message.begin(), message.end())});
}

void apply_replication(World& world, ReplicationReceiver& r, std::span<const ReplicationFunction> functions) {
    // Applying touches only the world and the entity map, so the lists are worked in place and keep their
    // storage for the next frame's messages.
    for (const auto& m : r.updates) {
        if (auto applied = apply_update(world, r, m, functions); !applied)
            engine::log::error(target, "update message of tick {} malformed: {}", m.message_tick,
                               to_string(applied.error()));
        r.last_update_tick = m.message_tick;
    }
    r.updates.clear();
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < r.mutates.size(); ++i) {
        auto& m = r.mutates[i];
        if (!r.last_update_tick || tick_difference(m.update_tick, *r.last_update_tick) >= 1) {
            if (waiting != i) r.mutates[waiting] = std::move(m);
            ++waiting;
            continue;
        }
        if (auto applied = apply_mutate(world, r, m, functions); !applied)
            engine::log::error(target, "mutate message of tick {} malformed: {}", m.message_tick,
                               to_string(applied.error()));
    }
    r.mutates.resize(waiting);
}

}  // namespace engine::net

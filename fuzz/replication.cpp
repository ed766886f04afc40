// Fuzzes what a client receives of replication: sequences of update and mutate messages fed to a client
// world with all 37 replication functions, applied frame by frame. Input: records of a tag byte (bit 0
// mutate, bit 1 the frame ends after it), a two-byte length (least significant first) and the message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "zandrel_network/input.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/protocol.hpp"

using namespace engine::net;

namespace {

// One client for the whole process: building an App and registering the protocol costs more than most
// inputs, and its coverage would drown what the input reaches. Each input gets the world back as it was.
struct Client {
    Client() {
        init_net_protocol(app.world());
        app.add_plugins(InputPlugin{std::string(zandrel_network::player_input_name), {}});
        zandrel_network::register_game_protocol(app);
        empty_entity_count = app.world().entity_count();
    }
    engine::App app;
    std::size_t empty_entity_count = 0;
};

void check_bounds(const ReplicationReceiver& r) {
    if (r.updates.size() > ReplicationLimits::max_buffered_updates) __builtin_trap();
    if (r.mutates.size() > ReplicationLimits::max_buffered_mutates) __builtin_trap();
    if (r.entities.size() > ReplicationLimits::max_entities) __builtin_trap();
}

void append_u64(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Runs one input; with a digest, also writes there what the world holds afterwards (per server entity,
// in map order: its replicated values, confirmed tick and markers), so two runs can be compared.
void run(Client& client, const std::uint8_t* data, std::size_t size, Bytes* digest) {
    engine::World& world = client.app.world();
    ReplicationReceiver receiver;
    const auto& functions = world.resource<NetProtocol>()->replication;
    std::size_t at = 0;
    while (size - at >= 3) {
        const std::uint8_t tag = data[at];
        const std::size_t length = data[at + 1] | (data[at + 2] << 8);
        at += 3;
        const ByteSpan message(data + at, std::min(length, size - at));
        at += message.size();
        (tag & 1) ? buffer_mutate(receiver, message) : buffer_update(receiver, message);
        if (tag & 2) {
            apply_replication(world, receiver, functions);
            receiver.acks.clear();
        }
        check_bounds(receiver);
    }
    apply_replication(world, receiver, functions);
    check_bounds(receiver);
    if (digest) append_u64(*digest, world.entity_count());
    // Every entity replication made must still decode through its own functions.
    std::vector<engine::Entity> made;
    receiver.entities.for_each([&](engine::Entity server, engine::Entity local) {
        made.push_back(local);
        if (!world.alive(local)) return;
        if (digest) {
            append_u64(*digest, server.to_bits());
            const auto* confirmed = world.get<ConfirmedTick>(local);
            append_u64(*digest, confirmed ? confirmed->tick : UINT64_MAX);
            digest->push_back(static_cast<std::uint8_t>(world.has<Controlled>(local) |
                                                        world.has<Predicted>(local) << 1 |
                                                        world.has<Interpolated>(local) << 2));
        }
        for (const ReplicationFunction& f : functions) {
            const void* v = f.fns->get(world, local);
            if (!v) continue;
            Bytes bytes;
            f.fns->encode(v, bytes);
            std::size_t offset = 0;
            if (!f.fns->decode(bytes, offset) || offset != bytes.size()) __builtin_trap();
            if (digest) {
                append_u64(*digest, static_cast<std::uint64_t>(&f - functions.data()));
                append_u64(*digest, bytes.size());
                digest->insert(digest->end(), bytes.begin(), bytes.end());
            }
        }
    });
    // Replication spawns only the entities it maps, so despawning those leaves the world as it was.
    for (const engine::Entity local : made)
        if (world.alive(local)) world.despawn_with_descendants(local);
    if (world.entity_count() != client.empty_entity_count) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Client* const client = [] {
        engine::log::set_sink([](const engine::log::Record&) {});
        return new Client;  // never freed: it lives as long as the process
    }();
#ifdef ZANDREL_FUZZ_REPLAY
    // The replayer proves that each input leaves nothing behind: run twice in a row (and after whatever
    // input came before), it must leave the same world.
    Bytes first, second;
    run(*client, data, size, &first);
    run(*client, data, size, &second);
    if (first != second) __builtin_trap();
#else
    run(*client, data, size, nullptr);
#endif
    return 0;
}

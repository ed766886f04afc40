// Fuzzes what a client receives of replication: sequences of update and mutate messages fed to a client
// world with all 37 replication functions, applied frame by frame. Input: records of a tag byte (bit 0
// mutate, bit 1 the frame ends after it), a two-byte length (least significant first) and the message.
#include <cstddef>
#include <cstdint>

#include "engine/core/log.hpp"
#include "engine/net/client.hpp"
#include "zandrel_network/input.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/protocol.hpp"

using namespace engine::net;

namespace {

struct Client {
    Client() {
        init_net_protocol(app.world());
        app.add_plugins(InputPlugin{std::string(zandrel_network::player_input_name), {}});
        zandrel_network::register_game_protocol(app);
    }
    engine::App app;
};

void check_bounds(const ReplicationReceiver& r) {
    if (r.updates.size() > ReplicationLimits::max_buffered_updates) __builtin_trap();
    if (r.mutates.size() > ReplicationLimits::max_buffered_mutates) __builtin_trap();
    if (r.entities.size() > ReplicationLimits::max_entities) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::log::set_sink([](const engine::log::Record&) {});
        return true;
    }();
    (void)quiet;
    Client client;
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
    // Every entity replication made must still decode through its own functions.
    receiver.entities.for_each([&](engine::Entity, engine::Entity local) {
        if (!world.alive(local)) return;
        for (const ReplicationFunction& f : functions) {
            const void* v = f.fns->get(world, local);
            if (!v) continue;
            Bytes bytes;
            f.fns->encode(v, bytes);
            std::size_t offset = 0;
            if (!f.fns->decode(bytes, offset) || offset != bytes.size()) __builtin_trap();
        }
    });
    return 0;
}

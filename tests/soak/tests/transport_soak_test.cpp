// The reliable channel soak run end to end: the client's connection (secure connection and transport)
// against the test peer over a link with 250 ms latency, 100 ms jitter, 25 % loss and 25 % duplication
// each way, for five simulated minutes of seeded traffic. Every message sent on the join channel is
// received exactly once, in order and unchanged, both ways.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <random>

#include "engine/ecs/ecs.hpp"
#include "engine/net/connection.hpp"
#include "engine/net/random.hpp"
#include "engine/net/socket.hpp"
#include "test_peer/test_peer.hpp"
#include "zandrel_network/config.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/protocol.hpp"

using engine::net::Bytes;
using engine::net::Instant;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Simulated time moves by this fixed step on each pass of the loop in run, whatever the real time
// that pass took.
constexpr engine::Duration frame{16'666'667};
constexpr std::uint64_t unix_time = 1'800'000'000;

// One direction's traffic: what the bot made, what the channel took, and what arrived.
struct Direction {
    std::deque<Bytes> waiting;  // made, not yet taken (the channel's window was full)
    std::vector<Bytes> sent;
    std::vector<Bytes> received;
    // Payload bytes of the messages in sent; a message still waiting is not counted.
    std::uint64_t bytes = 0;
};

// A bot that sends 0 to 3 messages of 1 to 256 bytes each frame, each opening with its sequence number.
void make_messages(std::mt19937_64& rng, Direction& d) {
    const auto count = rng() % 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        Bytes m(1 + rng() % 256);
        // A message moves from waiting to sent and is never dropped between them, so the two sizes
        // together count all messages made so far. Numbers therefore run from 0 without gaps, even
        // while the channel refuses messages.
        const std::uint64_t n = d.sent.size() + d.waiting.size();
        // The number is written low byte first: 300 gives 44, 1, then zeros. A message shorter
        // than 8 bytes carries just the low bytes, so a 1-byte message numbered 300 holds 44. The
        // b < 8 test also keeps the shift below 64 bits; later bytes are random.
        for (std::size_t b = 0; b < m.size(); ++b)
            m[b] = static_cast<std::uint8_t>(b < 8 ? n >> (8 * b) : rng() & 0xFF);
        d.waiting.push_back(std::move(m));
    }
}

struct SoakOutcome {
    Direction to_peer;
    Direction to_client;
    // Latched at the first frame in which both ends are up; a later disconnect does not clear it.
    bool connected = false;
    bool capped = false;
    // Counted from the first connected frame, so the handshake does not use up sending time.
    engine::Duration simulated{0};
    double wall_seconds = 0.0;
    std::uint64_t datagrams = 0;
    engine::net::TransportStats client_stats;
    engine::net::TransportStats peer_stats;
    engine::Duration client_rtt{0};
    engine::Duration peer_rtt{0};
};

// Plays one seeded session in a single thread and returns both directions' logs for the test to
// compare. Bots make messages for the first `sending` of connected time, then the loop drains what
// is still in flight. wall_cap bounds the real time spent.
SoakOutcome run(std::uint64_t seed, engine::Duration sending, std::chrono::steady_clock::duration wall_cap) {
    SoakOutcome out;
    const auto wall_start = std::chrono::steady_clock::now();
    auto network =
        engine::net::MemoryNetwork::create({milliseconds(250), milliseconds(100), 0.25, 0.25, seed});
    engine::net::netcode::Key key_bytes;
    // The key is random on every run, so the seed fixes the bots' traffic and the seed given to
    // the network, but not the key.
    engine::net::secure_random().fill(key_bytes);
    const engine::net::NetcodeKey key(key_bytes);
    const auto server = engine::net::SocketAddress::v4(127, 0, 0, 1, 5000);
    const auto registry = zandrel_network::game_protocol_registry();
    const auto channel = *registry.channel(zandrel_network::join_channel_name);
    const auto kind = *registry.message(zandrel_network::join_request_name);

    // Client and peer are given the same key and protocol id.
    test_peer::NetcodeServerConfig server_config(key);
    server_config.protocol_id = zandrel_network::default_protocol_id;
    auto peer = test_peer::TestPeer::create(server_config, network->bind(server).value(), registry);
    engine::net::NetcodeClientConfig client_config(key);
    client_config.protocol_id = zandrel_network::default_protocol_id;
    client_config.client_id = 7;
    client_config.server = server;
    engine::net::ClientConnection client(
        client_config, network->bind(engine::net::SocketAddress::v4(127, 0, 0, 1, 40000)).value(), registry);

    // One generator feeds both directions, so the order of the two make_messages calls decides
    // which draws each direction gets for a seed.
    std::mt19937_64 bots(seed);
    Instant now{0};
    std::uint32_t tick = 0;
    client.connect(now, unix_time);
    const engine::Duration drain_limit = seconds(120);
    for (;;) {
        if (std::chrono::steady_clock::now() - wall_start > wall_cap) {
            out.capped = true;
            break;
        }
        // The peer must also have a transport in slot 0, because the loop sends in both directions
        // as soon as this holds.
        const bool connected =
            client.status() == engine::net::ConnectionStatus::Connected && peer->transport(0);
        if (connected && !out.connected) {
            out.connected = true;
            out.simulated = engine::Duration(0);
        }
        if (out.connected && out.simulated < sending) {
            make_messages(bots, out.to_peer);
            make_messages(bots, out.to_client);
        }
        if (connected) {
            // A refused message stays at the front and is offered again next frame, which
            // preserves the order. Its size is added before the move, since the moved-from buffer
            // can no longer be relied on for it.
            while (!out.to_peer.waiting.empty() && client.send(channel, kind, out.to_peer.waiting.front())) {
                out.to_peer.bytes += out.to_peer.waiting.front().size();
                out.to_peer.sent.push_back(std::move(out.to_peer.waiting.front()));
                out.to_peer.waiting.pop_front();
            }
            while (!out.to_client.waiting.empty() &&
                   peer->send(0, channel, kind, out.to_client.waiting.front())) {
                out.to_client.bytes += out.to_client.waiting.front().size();
                out.to_client.sent.push_back(std::move(out.to_client.waiting.front()));
                out.to_client.waiting.pop_front();
            }
        }
        // Both ends are updated before the receive loops, so whatever this frame delivered is
        // already counted when all_in is worked out.
        client.update(now, tick);
        client.flush(now, tick);
        peer->update(now, unix_time, tick);
        while (auto m = client.receive(channel)) out.to_client.received.push_back(std::move(m->record));
        while (auto m = peer->receive(0, channel)) out.to_peer.received.push_back(std::move(m->record));

        now += frame;
        ++tick;
        if (out.connected) out.simulated += frame;
        // Waiting must be empty too, because sent holds just the accepted messages. The comparison
        // is >= so that an extra delivery still ends the loop and then shows up as unequal logs.
        const bool all_in = out.to_peer.waiting.empty() && out.to_client.waiting.empty() &&
                            out.to_peer.received.size() >= out.to_peer.sent.size() &&
                            out.to_client.received.size() >= out.to_client.sent.size();
        // With 300 s of sending, the loop ends at 420 s simulated at the latest, even if messages
        // are still missing.
        if (out.connected && out.simulated >= sending && (all_in || out.simulated >= sending + drain_limit))
            break;
        // Without a connection after 30 simulated seconds the loop gives up, leaving connected
        // false for the test to report.
        if (!out.connected && now > Instant(seconds(30))) break;
    }
    out.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    out.datagrams = network->datagrams_sent();
    // The transport pointer may be null at the end, in which case the round-trip time stays zero.
    if (auto* t = client.transport()) {
        out.client_stats = t->stats();
        out.client_rtt = t->rtt();
    }
    if (auto* t = peer->transport(0)) {
        out.peer_stats = t->stats();
        out.peer_rtt = t->rtt();
    }
    return out;
}

}  // namespace

TEST(TransportSoak, ThroughTheConnectionEveryReliableMessageArrivesOnceInOrderBothWays) {
    for (const std::uint64_t seed : {1, 2, 3}) {
        const SoakOutcome r = run(seed, std::chrono::minutes(5), seconds(240));
        // Printed ahead of the checks so the figures are there for a failing seed as well.
        std::printf(
            "transport soak through the connection, seed %llu: client->peer %zu of %zu messages (%llu B), "
            "peer->client %zu of %zu (%llu B); %llu datagrams; client packets %llu (resent %llu), peer "
            "packets %llu "
            "(resent %llu); rtt client %.0f ms, peer %.0f ms; %.0f s simulated in %.1f s\n",
            static_cast<unsigned long long>(seed), r.to_peer.received.size(), r.to_peer.sent.size(),
            static_cast<unsigned long long>(r.to_peer.bytes), r.to_client.received.size(),
            r.to_client.sent.size(), static_cast<unsigned long long>(r.to_client.bytes),
            static_cast<unsigned long long>(r.datagrams),
            static_cast<unsigned long long>(r.client_stats.packets),
            static_cast<unsigned long long>(r.client_stats.packets_resent),
            static_cast<unsigned long long>(r.peer_stats.packets),
            static_cast<unsigned long long>(r.peer_stats.packets_resent),
            std::chrono::duration<double, std::milli>(r.client_rtt).count(),
            std::chrono::duration<double, std::milli>(r.peer_rtt).count(),
            std::chrono::duration<double>(r.simulated).count(), r.wall_seconds);
        // A failed ASSERT leaves the test, so the remaining seeds are not run; the EXPECT checks
        // below let the loop go on.
        ASSERT_TRUE(r.connected) << seed;
        EXPECT_FALSE(r.capped) << "wall-clock cap reached, seed " << seed;
        // Two empty logs would compare equal, so a minimum volume is required. At an average of
        // 1.5 messages a frame, 10,000 takes roughly 6,700 frames.
        EXPECT_GT(r.to_peer.sent.size(), 10'000u) << seed;
        EXPECT_GT(r.to_client.sent.size(), 10'000u) << seed;
        // Equal logs: exactly once, in order, byte for byte.
        EXPECT_TRUE(r.to_peer.received == r.to_peer.sent)
            << r.to_peer.received.size() << " of " << r.to_peer.sent.size() << ", seed " << seed;
        EXPECT_TRUE(r.to_client.received == r.to_client.sent)
            << r.to_client.received.size() << " of " << r.to_client.sent.size() << ", seed " << seed;
    }
}

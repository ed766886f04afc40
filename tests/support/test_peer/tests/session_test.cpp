// The client connection against the test peer with the game's registry: the protocol check on
// connecting, a mismatching server, and messages both ways through a lossy, duplicating, jittery link.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/net/connection.hpp"
#include "test_peer/test_peer.hpp"

using namespace engine::net;
using std::chrono::milliseconds;

namespace {

constexpr std::uint64_t protocol_id = 77;
const SocketAddress server_address = SocketAddress::v4(127, 0, 0, 1, 5000);

// The layer's own registrations plus one reliable ordered game channel and two messages.
ProtocolRegistry registry() {
    // Both ends build their registry from this one function, and the tests call it again for the
    // expected values. An addition here therefore reaches the client, the peer and the
    // expectations together; a test that wants a mismatch has to alter what the peer sends
    // instead.
    ProtocolRegistry r;
    register_layer_protocol(r);
    register_input_protocol(r, "test::Input");
    r.add_message("test::Hello");
    r.add_message("test::Reply");
    r.add_channel("test::GameChannel", {ChannelMode::OrderedReliable, Duration(0), 1.5f, Duration(0), 1.0f});
    r.add_replication_rule({"test::Position", 1});
    return r;
}

// One client and one peer on an in-memory network, driven by a simulated clock, so no test waits
// in real time. The network is declared first and is therefore destroyed last, after the two ends
// that were bound on it.
struct Session {
    explicit Session(MemoryLinkSettings link) : network(MemoryNetwork::create(link)) {
        // The key is fresh for each session. Both configurations must get this same one, along
        // with the same protocol id.
        netcode::Key bytes;
        secure_random().fill(bytes);
        const NetcodeKey key(bytes);
        test_peer::NetcodeServerConfig server(key);
        server.protocol_id = protocol_id;
        peer = test_peer::TestPeer::create(server, network->bind(server_address).value(), registry());
        NetcodeClientConfig c(key);
        c.protocol_id = protocol_id;
        c.client_id = 12;
        c.server = server_address;
        client = std::make_unique<ClientConnection>(
            c, network->bind(SocketAddress::v4(127, 0, 0, 1, 40000)).value(), registry());
        // The peer is already bound to its address when the client starts to connect. The large
        // constant is the one passed to each peer->update in run, so it stands still while now and
        // tick advance.
        client->connect(now, 1'800'000'000);
    }
    // Steps both ends until done() holds or the limit has passed, without telling which, so
    // callers must assert the outcome afterwards. done() is asked before each step, so a condition
    // that already holds costs no step. The clock and tick carry on from one call to the next. At
    // 16 ms a step, a limit of 2 s allows 125 steps.
    template <class Done>
    void run(Duration limit, Done done) {
        for (const Instant end = now + limit; now < end && !done(); now += milliseconds(16)) {
            client->update(now, tick);
            peer->update(now, 1'800'000'000, tick);
            ++tick;
        }
    }
    std::shared_ptr<MemoryNetwork> network;
    std::unique_ptr<test_peer::TestPeer> peer;
    std::unique_ptr<ClientConnection> client;
    Instant now{0};
    std::uint32_t tick = 0;
};

}  // namespace

TEST(Session, TheServersProtocolCheckIsLoggedAndMatches) {
    // Starts before the session so that no log line of the connection is missed.
    engine::log::Capture capture;
    Session s({milliseconds(10)});
    s.run(std::chrono::seconds(2), [&] { return s.client->protocol_check().has_value(); });
    ASSERT_TRUE(s.client->protocol_check());
    EXPECT_EQ(*s.client->protocol_check(), registry().check());
    EXPECT_FALSE(s.client->protocol_error());
    // The client reports its replication digest the other way.
    s.run(std::chrono::seconds(1), [&] { return s.peer->replication_digest(0).has_value(); });
    EXPECT_EQ(s.peer->replication_digest(0), registry().replication_digest());
    EXPECT_TRUE(capture.contains(engine::log::Level::Info,
                                 "Received protocol check from server: " + registry().check().debug()));
}

TEST(Session, AServerWithAnotherChannelRegistryIsReported) {
    Session s({milliseconds(10)});
    // The first check leaves when the client connects; change it before then.
    s.peer->check_to_send().channels = 1;
    // The message part is emptied as well, and the reported mismatch must still be the channels.
    s.peer->check_to_send().messages.reset();
    s.run(std::chrono::seconds(2), [&] { return s.client->protocol_check().has_value(); });
    ASSERT_TRUE(s.client->protocol_error());
    EXPECT_EQ(*s.client->protocol_error(), engine::net::RegistryMismatch::Channels);
}

TEST(Session, ReliableMessagesBothWaysExactlyOnceInOrderOverABadLink) {
    Session s({milliseconds(40), milliseconds(250), 0.25, 0.25, 99});
    s.run(std::chrono::seconds(10), [&] { return s.client->status() == ConnectionStatus::Connected; });
    ASSERT_EQ(s.client->status(), ConnectionStatus::Connected);
    // Ids looked up in a fresh registry hold for both ends, since each was built by the same
    // function.
    const ProtocolRegistry r = registry();
    const std::uint16_t channel = r.channel("test::GameChannel").value();
    const std::uint16_t hello = r.message("test::Hello").value();
    const std::uint16_t reply = r.message("test::Reply").value();
    constexpr int count = 200;
    // All 200 messages are handed over before the next step, so they are pending together. Each is
    // filled with its own index, which fits one byte up to 255; a count above 256 would repeat
    // fill bytes and could hide a swap.
    for (int i = 0; i < count; ++i) {
        // Every tenth message is large enough to travel in fragments.
        Bytes record(i % 10 == 0 ? 4000 : 12, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(s.client->send(channel, hello, record));
    }
    std::vector<Bytes> at_peer, at_client;
    // This condition also does the work: at each step it plays the game on both sides, echoing at
    // the peer and collecting at the client. It must return early while nobody is connected,
    // because index[0] would not exist.
    s.run(std::chrono::seconds(60), [&] {
        const auto index = s.peer->server().connected_clients();
        if (index.empty()) return false;
        // A loop, because a single step can release several messages once a gap in the order is
        // filled.
        while (auto m = s.peer->receive(index[0], channel)) {
            EXPECT_EQ(m->kind, hello);
            at_peer.push_back(m->record);
            s.peer->send(index[0], channel, reply, m->record);
        }
        while (auto m = s.client->receive(channel)) {
            EXPECT_EQ(m->kind, reply);
            at_client.push_back(m->record);
        }
        // Equality is enough: if duplicates took the count past 200 within one step, the run would
        // use up its limit and the size check below would fail.
        return at_client.size() == count;
    });
    ASSERT_EQ(s.client->status(), ConnectionStatus::Connected);
    // The outward leg is checked first, so a failure here shows that the requests, not just the
    // replies, fell short.
    ASSERT_EQ(at_peer.size(), static_cast<std::size_t>(count))
        << s.client->transport()->unacked(channel) << " unacked, rtt "
        << s.client->transport()->rtt().count();
    ASSERT_EQ(at_client.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Bytes expected(i % 10 == 0 ? 4000 : 12, static_cast<std::uint8_t>(i));
        ASSERT_EQ(at_peer[static_cast<std::size_t>(i)], expected) << i;
        ASSERT_EQ(at_client[static_cast<std::size_t>(i)], expected) << i;
    }
}

// The client's secure connection against the test peer: handshakes on the in-memory link and on
// loopback UDP, the server's request checks and denials, time-outs, replays and disconnects.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <cctype>

#include "engine/core/log.hpp"
#include "engine/net/netcode_client.hpp"
#include "test_peer/netcode_server.hpp"

using namespace engine::net;
using std::chrono::milliseconds;
using test_peer::NetcodeServer;
using test_peer::NetcodeServerConfig;

namespace {

constexpr std::uint64_t protocol_id = 0x5155494C4C4D0001ULL;
// A fixed start time keeps token expiry independent of the machine's clock.
constexpr std::uint64_t unix_start = 1'800'000'000;
const SocketAddress server_address = SocketAddress::v4(127, 0, 0, 1, 5000);
const SocketAddress client_address = SocketAddress::v4(127, 0, 0, 1, 40000);

NetcodeServerConfig server_config(const NetcodeKey& key, std::uint32_t max_clients) {
    NetcodeServerConfig c(key);
    c.protocol_id = protocol_id;
    c.max_clients = max_clients;
    return c;
}

// The protocol id can be overridden so that a test can make a client the server will not accept.
NetcodeClientConfig client_config(const NetcodeKey& key, std::uint64_t id, SocketAddress server,
                                  std::uint64_t protocol = protocol_id) {
    NetcodeClientConfig c(key);
    c.protocol_id = protocol;
    c.client_id = id;
    c.server = server;
    return c;
}

// Each call draws a new key, so a second call serves as a wrong key.
NetcodeKey random_key() {
    netcode::Key k;
    secure_random().fill(k);
    return NetcodeKey(k);
}

// Client and server on one seeded in-memory network, stepped together on one clock.
struct Link {
    // The default key is drawn anew for each Link and kept in `key`, where tests take it to build
    // a client that matches the server.
    explicit Link(MemoryLinkSettings link = {}, const NetcodeKey& server_key = random_key(),
                  std::uint32_t max_clients = 4)
        : network(MemoryNetwork::create(link)), key(server_key) {
        server =
            NetcodeServer::create(server_config(key, max_clients), network->bind(server_address).value());
    }
    // Clients that share a Link need different `from` addresses, since each binds its own socket
    // on the same network.
    std::unique_ptr<NetcodeClient> make_client(const NetcodeKey& client_key,
                                               SocketAddress from = client_address, std::uint64_t id = 77,
                                               std::uint64_t protocol = protocol_id) {
        return std::make_unique<NetcodeClient>(client_config(client_key, id, server_address, protocol),
                                               network->bind(from).value());
    }
    // Steps both ends every 10 ms until done() or the time limit.
    template <class Done>
    void run(const std::vector<NetcodeClient*>& clients, Duration limit, Done done,
             std::uint64_t server_clock_offset = 0) {
        // done() is tested before each step, so a condition that already holds costs no time.
        // `now` carries on from one run to the next. A limit of 20 ms makes two steps, at now and
        // at now + 10 ms, and leaves the clock at the end of the limit.
        for (const Instant end = now + limit; now < end && !done(); now += milliseconds(10)) {
            for (auto* c : clients) c->update(now);
            // The server's wall clock follows the simulated one in whole seconds. The offset moves
            // only the server's view of the date, so a token can be expired without any waiting.
            server->update(now, unix_start + server_clock_offset +
                                    static_cast<std::uint64_t>(
                                        std::chrono::duration_cast<std::chrono::seconds>(now).count()));
        }
    }
    std::shared_ptr<MemoryNetwork> network;
    NetcodeKey key;
    std::unique_ptr<NetcodeServer> server;
    Instant now{0};
};

}  // namespace

TEST(Handshake, ReachesConnectedOnTheInMemoryLinkAndKeepsAlive) {
    // Unlike the links built with default settings below, this one is imperfect, so the handshake
    // must get through despite lost, late and repeated packets. The fixed seed makes each run the
    // same.
    Link link({milliseconds(30), milliseconds(20), 0.1, 0.1, 5});
    auto client = link.make_client(link.key);
    client->connect(link.now, unix_start);
    EXPECT_EQ(client->status(), ConnectionStatus::Connecting);
    link.run({client.get()}, std::chrono::seconds(5),
             [&] { return client->status() == ConnectionStatus::Connected; });
    // An assertion rather than an expectation, because the client index used below means nothing
    // without a connection.
    ASSERT_EQ(client->state(), ClientState::Connected);
    ASSERT_EQ(link.server->connected_clients().size(), 1u);
    EXPECT_EQ(link.server->client_id(client->client_index()), 77u);
    EXPECT_EQ(client->max_clients(), 4u);

    // Ten seconds of nothing but keep-alives keep both sides connected.
    link.run({client.get()}, std::chrono::seconds(10), [] { return false; });
    // Ten seconds is more than three times the three-second time-out that the later tests measure,
    // so the client would have left Connected if nothing had reached it.
    EXPECT_EQ(client->state(), ClientState::Connected);

    // Payloads both ways.
    ASSERT_TRUE(client->send_payload(link.now, Bytes{1, 2, 3}));
    const std::uint32_t index = client->client_index();
    std::optional<Bytes> at_server;
    // The condition itself takes the payload out of the server's queue, so the payload is stored
    // in at_server; a second receive after the run would not find it.
    link.run({client.get()}, std::chrono::seconds(1),
             [&] { return (at_server = link.server->receive_payload(index)).has_value(); });
    EXPECT_EQ(at_server, Bytes({1, 2, 3}));

    // Disconnecting sends its packets; the server frees the slot at once, not after a time-out.
    client->disconnect(link.now);
    EXPECT_EQ(client->status(), ConnectionStatus::Disconnected);
    // No client is stepped here, so only the packets that disconnect() has already sent can free
    // the slot. The limit of 500 ms is far below the time-out.
    link.run({}, milliseconds(500), [&] { return link.server->connected_clients().empty(); });
    EXPECT_TRUE(link.server->connected_clients().empty());
}

TEST(Handshake, ReachesConnectedOverLoopbackUdp) {
    // Port 0 lets the system choose a free port. The client is given the real one through
    // server->address().
    for (const SocketAddress& loopback :
         {SocketAddress::v4(127, 0, 0, 1, 0), SocketAddress::parse("[::1]:0").value()}) {
        auto server_socket = UdpSocket::bind(loopback);
        // Only a failed IPv6 bind is skipped; a failed IPv4 bind goes on to the assertion and
        // fails the test.
        if (!server_socket && !loopback.is_v4()) continue;  // a machine without IPv6 loopback
        ASSERT_TRUE(server_socket) << server_socket.error();
        const NetcodeKey key = random_key();
        auto server = NetcodeServer::create(server_config(key, 2), std::move(*server_socket));
        ASSERT_TRUE(server);
        NetcodeClient client(client_config(key, 5, server->address()), UdpSocket::bind(loopback).value());
        client.connect(Instant(0), unix_start);
        // Real sockets, simulated clock: each step gives the kernel a moment to deliver.
        for (int step = 0; step < 2000 && client.status() != ConnectionStatus::Connected; ++step) {
            // Each step is one simulated millisecond, so the 2000 steps stay below the
            // three-second time-out and the client cannot give up first. The sleep in every 50th
            // step adds at least 40 ms of real time if all steps run.
            const Instant now = milliseconds(step);
            client.update(now);
            server->update(now, unix_start);
            if (step % 50 == 0) usleep(1000);
        }
        EXPECT_EQ(client.state(), ClientState::Connected) << loopback.to_string();
        EXPECT_EQ(server->connected_clients().size(), 1u);
    }
}

TEST(Handshake, TheServerRefusesABoundToAnythingButLoopback) {
    auto network = MemoryNetwork::create({});
    // The in-memory network binds this address without complaint, so the refusal has to come from
    // NetcodeServer::create.
    EXPECT_FALSE(NetcodeServer::create(server_config(random_key(), 1),
                                       network->bind(SocketAddress::v4(192, 168, 1, 5, 5000)).value()));
}

TEST(Handshake, AKeyReadFromHexSealsTheRequestThePeerOpens) {
    // The peer holds the bytes; the client reads the same key as text, in either case and with blanks.
    netcode::Key bytes{};
    // The bytes run from 240 down to 240 - 7 * 31 = 23. They stay within a byte without wrapping
    // and are all different, so a byte read into the wrong place would change the key.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 - 7 * i);
    std::string hex;
    for (std::uint8_t b : bytes) hex += fmt::format("{:02x}", b);
    // The first byte is 0xf0, so the first digit is a letter and the text now has both upper and
    // lower case.
    hex[0] = static_cast<char>(std::toupper(hex[0]));
    struct Case {
        std::string text;
        bool connects;
    };
    // Changes the last of the 64 digits. The text is still valid hex and parses, so the failure
    // must show up in the handshake and not in from_hex.
    std::string one_digit_off = hex;
    one_digit_off[63] = one_digit_off[63] == '0' ? '1' : '0';
    for (const Case& c : {Case{" " + hex + "\n", true}, Case{one_digit_off, false}}) {
        Link link({}, NetcodeKey(bytes));
        auto client = link.make_client(NetcodeKey::from_hex(c.text).value());
        client->connect(link.now, unix_start);
        link.run({client.get()}, std::chrono::seconds(1),
                 [&] { return client->status() == ConnectionStatus::Connected; });
        EXPECT_EQ(client->status() == ConnectionStatus::Connected, c.connects) << c.text;
        // The drop reason is checked in both cases: the wrong key must be counted as a decryption
        // failure, and the right one must not cause any.
        EXPECT_EQ(link.server->drops().contains("decryption"), !c.connects) << c.text;
    }
}

TEST(Handshake, UnansweredRequestsTimeOutAfterThreeSeconds) {
    struct Case {
        const char* what;
        bool wrong_key;
        std::uint64_t protocol;
        std::uint64_t server_clock_offset;
        const char* drop;
    };
    // Each case has a single fault, so the drop counter named last shows which check refused the
    // request. The offset of 31 seconds puts the server's clock past the token's expiry.
    for (const Case& c : {Case{"wrong key", true, protocol_id, 0, "decryption"},
                          Case{"wrong protocol id", false, protocol_id + 1, 0, "protocol id"},
                          Case{"expired token", false, protocol_id, 31, "expired"}}) {
        Link link;
        auto client = link.make_client(c.wrong_key ? random_key() : link.key, client_address, 77, c.protocol);
        client->connect(link.now, unix_start);
        // The last of these steps is at 2980 ms and leaves the clock at 2990 ms, just short of the
        // time-out.
        link.run(
            {client.get()}, milliseconds(2990), [] { return false; }, c.server_clock_offset);
        EXPECT_EQ(client->state(), ClientState::SendingRequest) << c.what;
        // Two more steps, at 2990 and 3000 ms, reach the three seconds. The two runs together pin
        // the time-out to within 20 ms.
        link.run(
            {client.get()}, milliseconds(20), [] { return false; }, c.server_clock_offset);
        EXPECT_EQ(client->state(), ClientState::RequestTimedOut) << c.what;
        EXPECT_EQ(client->status(), ConnectionStatus::Disconnected) << c.what;
        // The client sees only silence, whichever check failed, so the reason has to be read on
        // the server's side.
        EXPECT_GT(link.server->drops().at(c.drop), 0) << c.what;
    }
}

TEST(Handshake, DenialsEndTheAttemptWithTheirReason) {
    // A full server.
    Link full({}, random_key(), 1);
    // The ids and addresses differ, so the single slot is the only ground for refusing the second
    // client.
    auto first = full.make_client(full.key, client_address, 1);
    auto second = full.make_client(full.key, SocketAddress::v4(127, 0, 0, 1, 40001), 2);
    first->connect(full.now, unix_start);
    full.run({first.get()}, std::chrono::seconds(1),
             [&] { return first->status() == ConnectionStatus::Connected; });
    second->connect(full.now, unix_start);
    // The first client is stepped as well, so it keeps its slot while the second one asks.
    full.run({first.get(), second.get()}, std::chrono::seconds(1),
             [&] { return second->state() == ClientState::Denied; });
    EXPECT_EQ(second->state(), ClientState::Denied);
    EXPECT_EQ(second->denied()->reason, netcode::DeniedReason::ServerFull);

    // The same client id from another address while the first is connected.
    Link twice;
    // This server has room for four, so only the shared id 9 can cause the denial.
    auto a = twice.make_client(twice.key, client_address, 9);
    auto b = twice.make_client(twice.key, SocketAddress::v4(127, 0, 0, 1, 40001), 9);
    a->connect(twice.now, unix_start);
    twice.run({a.get()}, std::chrono::seconds(1), [&] { return a->status() == ConnectionStatus::Connected; });
    b->connect(twice.now, unix_start);
    twice.run({a.get(), b.get()}, std::chrono::seconds(1), [&] { return b->state() == ClientState::Denied; });
    EXPECT_EQ(b->denied()->reason, netcode::DeniedReason::AlreadyConnected);
    // Refusing the second client must not disturb the one that is already connected.
    EXPECT_EQ(a->state(), ClientState::Connected);
}

TEST(Handshake, ATokenUsedFromASecondAddressIsDeniedAndAnUnlistedServerIgnoresIt) {
    Link link;
    // One request sent from two addresses: the second sender is refused.
    auto thief = link.network->bind(SocketAddress::v4(127, 0, 0, 1, 40002)).value();
    auto sniffer = link.network->bind(SocketAddress::v4(127, 0, 0, 1, 40003)).value();
    // Each draw gives the same bytes, so the tokens are identical in every run.
    class Replaying final : public RandomSource {
      public:
        void fill(std::span<std::uint8_t> out) override { std::fill(out.begin(), out.end(), 0x42); }
    } fixed;
    // The token is built by hand, not by a NetcodeClient, so the same request bytes can be sent
    // from two sockets and the token's keys are at hand to open the answer.
    const netcode::ConnectToken token =
        netcode::make_connect_token({protocol_id, 5, server_address, 30, 3}, unix_start, fixed);
    const Bytes request = netcode::write_request(netcode::request_from_token(token, link.key));
    // The first sender ties the token to its address. The run in between lets the server handle
    // that request before the second one arrives; the order decides who is refused.
    sniffer->send(link.now, server_address, request);
    link.run({}, milliseconds(50), [] { return false; });
    thief->send(link.now, server_address, request);
    link.run({}, milliseconds(50), [] { return false; });
    std::optional<Datagram> answer;
    while (auto d = thief->receive(link.now)) answer = d;
    ASSERT_TRUE(answer);
    // The denial opens with the token's own server-to-client key, so only a holder of the token
    // can read why it was refused.
    auto opened = netcode::open_packet(answer->data, token.private_data.server_to_client_key, protocol_id);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->type, netcode::PacketType::Denied);
    EXPECT_EQ(netcode::read_denied(opened->body).value().reason, netcode::DeniedReason::TokenAlreadyUsed);

    // A token that lists another server is ignored.
    const netcode::ConnectToken elsewhere = netcode::make_connect_token(
        {protocol_id, 6, SocketAddress::v4(127, 0, 0, 1, 5001), 30, 3}, unix_start, fixed);
    // The request is sealed with the right key and is otherwise valid, so the listed port is the
    // only thing wrong with it. It is sent once, hence the exact count of 1 below.
    sniffer->send(link.now, server_address,
                  netcode::write_request(netcode::request_from_token(elsewhere, link.key)));
    link.run({}, milliseconds(50), [] { return false; });
    EXPECT_EQ(link.server->drops().at("address not listed"), 1);
}

TEST(Handshake, ReplayedAndForeignPacketsAreDropped) {
    Link link;
    auto client = link.make_client(link.key);
    client->connect(link.now, unix_start);
    link.run({client.get()}, std::chrono::seconds(1),
             [&] { return client->status() == ConnectionStatus::Connected; });
    ASSERT_EQ(client->state(), ClientState::Connected);

    // A plain payload first shows that delivery works and leaves the client's queue empty, so
    // whatever arrives next belongs to the duplicated send.
    ASSERT_TRUE(link.server->send_payload(link.now, client->client_index(), Bytes{9, 9}));
    link.run({client.get()}, milliseconds(20), [] { return false; });
    ASSERT_EQ(client->receive_payload(), Bytes({9, 9}));

    // The server's next payload is duplicated on the wire: the copy must not arrive twice.
    link.network->settings().duplication = 1.0;
    ASSERT_TRUE(link.server->send_payload(link.now, client->client_index(), Bytes{7}));
    // Duplication is on only while the payload is sent, so this one datagram is doubled and the
    // packets exchanged during the run are not.
    link.network->settings().duplication = 0.0;
    link.run({client.get()}, milliseconds(20), [] { return false; });
    EXPECT_EQ(client->receive_payload(), Bytes({7}));
    EXPECT_FALSE(client->receive_payload()) << "the replayed copy was delivered";

    // The same on the way to the server: a duplicated client payload arrives once.
    link.network->settings().duplication = 1.0;
    ASSERT_TRUE(client->send_payload(link.now, Bytes{5}));
    link.network->settings().duplication = 0.0;
    link.run({client.get()}, milliseconds(20), [] { return false; });
    // The first receive takes the payload and the second must find nothing. The counter below then
    // shows that the copy did arrive and was refused, rather than never being made.
    EXPECT_EQ(link.server->receive_payload(client->client_index()), Bytes({5}));
    EXPECT_FALSE(link.server->receive_payload(client->client_index()));
    EXPECT_GT(link.server->drops().at("replay"), 0);

    // A packet from another address, even a well-formed one, is ignored.
    auto stranger = link.network->bind(SocketAddress::v4(127, 0, 0, 1, 40009)).value();
    stranger->send(link.now, client_address, Bytes{0x15, 0x00, 1, 2, 3});
    link.run({client.get()}, milliseconds(20), [] { return false; });
    // The client has to ignore the packet and go on; all that can be observed here is that no
    // payload comes out.
    EXPECT_FALSE(client->receive_payload());
}

TEST(Handshake, ASilentServerTimesTheConnectionOut) {
    Link link;
    auto client = link.make_client(link.key);
    client->connect(link.now, unix_start);
    link.run({client.get()}, std::chrono::seconds(1),
             [&] { return client->status() == ConnectionStatus::Connected; });
    ASSERT_EQ(client->state(), ClientState::Connected);
    // From now on everything is lost.
    link.network->settings().loss = 1.0;
    // Taken after the loss begins, so the time measured below covers only the silence.
    const Instant silent_from = link.now;
    link.run({client.get()}, std::chrono::seconds(4),
             [&] { return client->state() == ClientState::TimedOut; });
    EXPECT_EQ(client->state(), ClientState::TimedOut);
    // The time-out counts from the last packet received, which may have come shortly before the
    // loss was switched on. The 100 ms allow for that gap.
    EXPECT_GE(link.now - silent_from, std::chrono::seconds(3) - milliseconds(100));
    // The run ends right after the step in which the client timed out, and the server is stepped
    // after the client in that same step. Both must therefore have given up by then.
    EXPECT_TRUE(link.server->connected_clients().empty()) << "the server times the client out too";
}

TEST(Handshake, ACustomDenialEndsTheAttemptAndItsTextIsEscapedInTheLog) {
    // A stand-in server that answers the first request with a custom denial; the client's random draws
    // are known, so the stand-in knows the server-to-client key.
    class Counting final : public RandomSource {
      public:
        void fill(std::span<std::uint8_t> out) override {
            for (auto& b : out) b = next_++;
        }

      private:
        std::uint8_t next_ = 0;
    } counting;
    auto network = MemoryNetwork::create({});
    auto stand_in = network->bind(server_address).value();
    NetcodeClient client(client_config(random_key(), 3, server_address),
                         network->bind(client_address).value(), counting);
    client.connect(Instant(0), unix_start);
    client.update(Instant(0));
    ASSERT_TRUE(stand_in->receive(Instant(0)));
    netcode::Key server_to_client{};
    // The client draws 56 bytes before this key, so the key holds the values 56 to 87. If the
    // order or size of the client's draws changes, this number must change with it; otherwise the
    // denial will not open.
    for (int i = 0; i < 32; ++i)
        server_to_client[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(56 + i);
    // The text starts with the terminal sequence that clears the screen, which would take effect
    // if it were logged unescaped.
    const Bytes body = netcode::write_denied({netcode::DeniedReason::Custom, "\x1b[2Jweg"}).value();
    stand_in->send(Instant(0), client_address,
                   netcode::seal_packet(netcode::PacketType::Denied, 0, body, server_to_client, protocol_id));
    // The capture must exist before the update that reads the denial, because the log line is
    // written during that call.
    engine::log::Capture capture;
    client.update(milliseconds(10));
    EXPECT_EQ(client.state(), ClientState::Denied);
    // The stored text stays as the server sent it; only the log line is escaped.
    EXPECT_EQ(client.denied()->text, "\x1b[2Jweg");
    // Without this check the loop below would pass on an empty log.
    ASSERT_FALSE(capture.records().empty());
    for (const auto& r : capture.records()) EXPECT_EQ(r.message.find('\x1b'), std::string::npos) << r.message;
    // The log must contain a backslash followed by x1b as visible characters, so the text is
    // escaped and not merely removed.
    EXPECT_TRUE(capture.contains(engine::log::Level::Warn, "\\x1b[2Jweg"));
}

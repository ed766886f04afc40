// Connecting and joining the game's way against the peer: the join request's bytes and the console lines,
// rejections, the connection time-out, a late connection, giving a client up with its replicas, and a
// connection that cannot be opened.
#include "game.hpp"
#include "zandrel_world_data/identity.hpp"

using namespace e2e;
using std::chrono::milliseconds;
using std::chrono::seconds;
using zandrel_network::JoinRejection;
using zandrel_network::RejectReason;

namespace {

// The reference points into the client world's JoinRejection resource, so it must not outlive that
// resource. The resource is dereferenced unchecked and has to exist by then; the text inside stays
// empty until the client has a rejection or time-out to show.
const std::optional<std::string>& rejection(Game::Client& c) {
    return c.world().resource<JoinRejection>()->text;
}

// A server that answers nothing, and a client that has started its connection to it.
struct SilentServer {
    // silent() is static because it runs while the members are still being built. game must be
    // declared before client, since client is a pointer into the clients that game owns.
    SilentServer() : game({milliseconds(10)}, silent()), client(game.start_client(12, "mage")) {}
    static test_peer::GameOptions silent() {
        test_peer::GameOptions options;
        options.silent_handshake = true;
        return options;
    }
    // Until the handshake has given up and the connection is down.
    bool wait_until_down() {
        // Five simulated seconds leave room beyond the three the handshake takes to give up.
        // Returns false if the connection is still not down by then.
        return game.run_until(seconds(5),
                              [&] { return client->world().has<engine::net::Disconnected>(client->entity); });
    }
    Game game;
    Game::Client* client;
};

// disconnect_client only queues its changes. The flush applies them at once, so a test can look at
// the entity before the next frame runs.
void give_up(Game::Client& c) {
    engine::Commands commands = c.world().commands();
    zandrel_network::disconnect_client(commands, c.entity);
    c.world().flush();
}

}  // namespace

TEST(Join, TheRequestCarriesVersionMapBuildAndCharacterAndBothLinesAreLogged) {
    test_peer::GameOptions options;
    // Peer and client get the same hash. 258 does not fit into seven bits, so the request has to
    // spread it over two bytes.
    options.map_hash = 258;
    Game game({milliseconds(10)}, options);
    // Must stand before start_client, or the line about the start would be missed.
    engine::log::Capture capture;
    Game::Client* c = game.start_client(12, "mage", 258);
    ASSERT_TRUE(c);
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return controlled(*c).has_value(); }));

    ASSERT_EQ(game.peer().join_records().size(), 1u);
    // The hash is written seven bits a byte, lowest first, with the high bit set while more
    // follow: 258 = 2 + 2 * 128 gives 0x82, 0x02. Texts carry their length in front, so mage is
    // 0x04 and four letters.
    EXPECT_EQ(game.peer().join_records()[0],
              (engine::Bytes{0x05, 0x82, 0x02, 0x03, 0x64, 0x65, 0x76, 0x04, 0x6D, 0x61, 0x67, 0x65}));
    EXPECT_EQ(console_lines(capture),
              (std::vector<std::string>{"Client erfolgreich gestartet", "Client erfolgreich eingeloggt"}));
    EXPECT_FALSE(c->world().has<zandrel_network::PendingJoin>(c->entity));
    EXPECT_FALSE(c->world().has<zandrel_network::JoinConnectionTimeout>(c->entity));

    // A connection established again has nothing pending: no second request, but the line again.
    game.disconnect(*c);
    // Gives the disconnect time to cross the 10 ms link before the client connects again.
    game.run_for(milliseconds(100));
    game.connect(*c);
    ASSERT_TRUE(
        game.run_until(seconds(5), [&] { return c->world().has<engine::net::Connected>(c->entity); }));
    // Long enough for a second request, if one were sent, to reach the peer and be counted.
    game.run_for(milliseconds(500));
    EXPECT_EQ(game.peer().join_requests(), 1);
    EXPECT_EQ(console_lines(capture).back(), "Client erfolgreich eingeloggt");
}

TEST(Join, ARejectionBecomesItsTextTheLastOfAFrameWinsAndTheConnectionStays) {
    struct Case {
        std::vector<RejectReason> reasons;
        std::string text;
    };
    // The hash is shown as 16 hex digits padded with zeros, so 0xAB ends in ab after fourteen
    // zeros.
    const std::string map_text =
        "Andere Karte als der Server (Server: 00000000000000ab). Bitte scripts/play.sh ausführen; hilft das "
        "nicht, ist der Server veraltet";
    // Each case gets a Game of its own. A server version above the client's 5 blames the client;
    // an equal one already blames the server. The last case sends two reasons and expects only the
    // second one's text.
    for (const Case& k : {
             Case{{{RejectReason::ProtocolVersion{6}}},
                  "Client veraltet, bitte scripts/play.sh ausführen (Client: Protokoll 5, Server: 6)"},
             Case{{{RejectReason::ProtocolVersion{5}}},
                  "Server veraltet: er läuft mit Protokoll 5, dieser Client mit 5. Der Server muss erst neu "
                  "gebaut werden"},
             Case{{{RejectReason::MapHash{0xAB}}}, map_text},
             Case{{{RejectReason::ProtocolVersion{6}}, {RejectReason::MapHash{0xAB}}}, map_text},
         }) {
        test_peer::GameOptions options;
        options.reject_with = k.reasons;
        Game game({milliseconds(10)}, options);
        Game::Client* c = game.start_client(12, "mage");
        ASSERT_TRUE(c);
        ASSERT_TRUE(game.run_until(seconds(5), [&] { return rejection(*c).has_value(); })) << k.text;
        // Both rejections of one answer arrive in one frame: the first text is already the last one's.
        EXPECT_EQ(rejection(*c), k.text);
        // The answer must neither change the text later nor bring the connection down.
        game.run_for(milliseconds(200));
        EXPECT_EQ(rejection(*c), k.text);
        EXPECT_TRUE(c->world().has<engine::net::Connected>(c->entity));
        EXPECT_FALSE(c->world().has<zandrel_network::ClientLeaving>(c->entity));
    }
}

TEST(JoinTimeout, ASilentServerGivesTheTextAfterTheHandshakeTimeOutAndEightSecondsThenTheEntityGoes) {
    SilentServer s;
    ASSERT_TRUE(s.client);
    Game::Client& c = *s.client;
    const Instant start = s.game.now();
    ASSERT_TRUE(s.game.run_until(seconds(15), [&] { return rejection(c).has_value(); }));
    const auto waited = s.game.now() - start;
    // Three seconds of handshake, eight of waiting, counted in whole frames.
    EXPECT_GE(waited, seconds(11));
    // Three frames are about 50 ms, so the text has to appear between 11 and 11.05 seconds.
    EXPECT_LE(waited, seconds(11) + 3 * frame_time);
    EXPECT_EQ(*rejection(c), zandrel_network::join_timeout_text);
    // size() counts bytes, not letters: in UTF-8 an umlaut adds two.
    EXPECT_EQ(rejection(c)->size(), 66u);
    // The text comes first and the entity goes by the following frame. The client's app lives on,
    // so its world can still be asked.
    s.game.frame();
    EXPECT_FALSE(c.world().alive(c.entity));
}

TEST(JoinTimeout, AConnectionEstablishedAfterFiveSecondsOfWaitingJoinsAndNeverTimesOut) {
    SilentServer s;
    ASSERT_TRUE(s.client);
    Game::Client& c = *s.client;
    ASSERT_TRUE(s.wait_until_down());
    // Five seconds stay below the eight the client waits, so the join is still pending when the
    // server starts to answer.
    s.game.run_for(seconds(5));
    s.game.peer().options().silent_handshake = false;
    s.game.connect(c);
    ASSERT_TRUE(s.game.run_until(seconds(5), [&] { return controlled(c).has_value(); }));
    // With the five seconds before, this passes the eight-second limit, so a timer left running
    // would show itself here.
    s.game.run_for(seconds(8));
    EXPECT_FALSE(rejection(c).has_value());
    EXPECT_TRUE(c.world().alive(c.entity));
    EXPECT_EQ(s.game.peer().join_requests(), 1);
}

TEST(JoinTimeout, DisconnectingAClientThatIsAlreadyDownDespawnsItInTheNextCleanup) {
    SilentServer s;
    ASSERT_TRUE(s.client);
    Game::Client& c = *s.client;
    ASSERT_TRUE(s.wait_until_down());
    give_up(c);
    EXPECT_TRUE(c.world().has<zandrel_network::ClientLeaving>(c.entity));
    // The connection is already down, so no further disconnect is awaited: one frame is enough to
    // remove the marked entity.
    s.game.frame();
    EXPECT_FALSE(c.world().alive(c.entity));
}

TEST(Join, ARepickDisconnectsAndTakesTheClientEntityAndEveryReplicaAlong) {
    Game game;
    const Entity remote = game.peer().spawn_remote_character(99, {1010.5f, 600.5f}).value();
    Game::Client* c = game.start_client(12, "mage");
    ASSERT_TRUE(c);
    // Both replicas must have arrived, or the entities read below would be missing.
    ASSERT_TRUE(game.run_until(
        seconds(5), [&] { return controlled(*c).has_value() && !local_of(*c, remote).is_null(); }));
    // Kept now, because the entity is needed for the check after the client has left.
    const Entity mine = *controlled(*c);
    const Entity theirs = local_of(*c, remote);
    // The client may have despawned a replica itself already.
    c->world().despawn(theirs);

    give_up(*c);
    ASSERT_TRUE(game.run_until(seconds(2), [&] { return !game.peer().character_of(0).has_value(); }))
        << "the peer did not see the client leave";
    EXPECT_FALSE(c->world().alive(c->entity));
    EXPECT_FALSE(c->world().alive(mine));
}

TEST(Join, AConnectionThatCannotBeOpenedSpawnsAndLogsNothingButLeavesTheSettings) {
    Game game;
    engine::log::Capture capture;
    // Stands in for the in-memory binder and fails for every address, so the start breaks off at
    // the socket.
    const zandrel_network::SocketBinder refuse = [](const engine::net::SocketAddress&)
        -> engine::Result<std::unique_ptr<engine::net::DatagramSocket>, std::string> {
        return engine::Err(std::string("no socket"));
    };
    EXPECT_EQ(game.start_client(12, "mage", zandrel_subzandrel::world_map::MAP_HASH, refuse), nullptr);
    // start_client keeps the app of a failed start last.
    Game::Client& c = game.last_client();
    // The settings are in place although the start failed, so a caller cannot take their presence
    // as a sign of a connection.
    EXPECT_TRUE(c.world().has_resource<engine::net::PredictionSettings>());
    ASSERT_TRUE(c.world().has_resource<engine::net::InterpolationSettings>());
    EXPECT_EQ(c.world().resource<engine::net::InterpolationSettings>()->send_interval_ratio, 1.0f);
    // Kept in a variable because the comma between the template arguments would split the macro's
    // argument in two.
    const bool no_client = c.world().query<Entity, engine::With<engine::net::NetClient>>().empty();
    EXPECT_TRUE(no_client);
    EXPECT_TRUE(console_lines(capture).empty());
}

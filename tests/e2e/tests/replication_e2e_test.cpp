// The client app against the game-server peer: characters arriving whole with their roles, once and
// on-change components, a lossy link, join answers in every peer mode, reconnects and a mismatching client.
#include <set>

#include "engine/core/log.hpp"
#include "game.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

using namespace e2e;
namespace wd = zandrel_world_data;
using std::chrono::seconds;

namespace {

// Every entity the server replicates to this client carries the same values on the client.
void expect_mirrored(Game& game, Game::Client& c, Entity server) {
    // The fatal assertion returns from this helper only, not from the test that called it, so
    // after a missing entity the caller goes on with its next statement.
    const Entity local = local_of(c, server);
    ASSERT_FALSE(local.is_null()) << fmt::format("{}", server);
    // Both lists are indexed like the protocol's replication rules, so index f stands for the same
    // component on either side and functions[f] can name it. The server's list is read for this
    // client's id.
    const auto theirs = server_values(game.server_world(), server, c.id);
    const auto ours = client_values(c.world(), local);
    const auto& functions = c.world().resource<engine::net::NetProtocol>()->replication;
    for (std::size_t f = 0; f < theirs.size(); ++f)
        EXPECT_EQ(ours[f], theirs[f]) << functions[f].type_name << " of " << fmt::format("{}", server);
}

// True once the client has an entity it controls, which the tests take as the sign that its join
// has been answered with a character.
bool joined(Game::Client& c) { return controlled(c).has_value(); }

}  // namespace

// Five entities of different make exist on the peer, and between them they have to bring every
// replicated component to the client. Each is compared value by value, then the rule indexes seen
// on the client are added up.
TEST(Replication, TheCharacterArrivesWholeAndControlledTheOthersAsTheServerHasThem) {
    Game game;
    auto& peer = game.peer();
    const Entity remote = peer.spawn_remote_character(99, {1010.5f, 600.5f}).value();
    const Entity arena = peer.spawn_arena_character(98, 0).value();
    const Entity ankh = peer.spawn_ankh(7, {1005.5f, 605.5f});
    const Entity portal = peer.spawn_portal(8, {1006.5f, 606.5f});
    // Abilities the content gives none of these characters, so that every rule travels.
    game.server_world().insert(remote, wd::jump::CanFly{});
    game.server_world().insert(remote, wd::jump::CanBlink{});
    game.server_world().insert(remote, wd::jump::CanTeleport{});
    game.server_world().insert(remote, wd::jump::CanJump{});
    game.server_world().insert(remote, wd::portal::CanPortal{});
    game.server_world().insert(remote, wd::jump::JumpState{});
    game.server_world().insert(remote, wd::portal::PortalState{});
    auto& c = game.add_client(12);
    game.connect(c);
    game.join(c, "mage");
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return joined(c); }));
    game.run_for(std::chrono::milliseconds(200));

    // Index 0 is the peer's first client. The dereference relies on the wait above, which ended
    // only when that client had a character.
    const Entity mine = *peer.character_of(0);
    EXPECT_EQ(controlled(c), local_of(c, mine));
    EXPECT_TRUE(c.world().has<engine::net::Predicted>(local_of(c, mine)));
    EXPECT_TRUE(c.world().has<engine::net::Interpolated>(local_of(c, remote)));
    EXPECT_FALSE(c.world().has<engine::net::Controlled>(local_of(c, remote)));
    // Collects the rule indexes for which at least one of the five entities holds a component on
    // the client. One entity need not carry them all: the set is the union over the loop.
    std::set<std::size_t> travelled;
    for (const Entity e : {mine, remote, arena, ankh, portal}) {
        expect_mirrored(game, c, e);
        const auto values = client_values(c.world(), local_of(c, e));
        for (std::size_t f = 0; f < values.size(); ++f)
            if (c.world().resource<engine::net::NetProtocol>()->replication[f].fns->get(c.world(),
                                                                                        local_of(c, e)))
                travelled.insert(f);
    }
    // The bound covers rule indexes 0 to 36 and is written out, so it has to move with the number
    // of replication rules. An index no entity carried fails with its type name.
    for (std::size_t f = 0; f < 37; ++f)
        EXPECT_TRUE(travelled.count(f))
            << c.world().resource<engine::net::NetProtocol>()->replication[f].type_name;
}

// One component sent once and one sent on change are altered together. The client that already
// knows the character may see only the second change, while a client that joins afterwards is
// given the current state of both.
TEST(Replication, OnceComponentsKeepTheirFirstValueWhileALaterClientGetsTheNewOne) {
    Game game;
    auto& first = game.add_client(12);
    game.connect(first);
    game.join(first, "hammerer");
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return joined(first); }));
    const Entity character = *game.peer().character_of(0);
    const Entity on_first = local_of(first, character);
    EXPECT_EQ(first.world().get<wd::identity::TeamId>(on_first)->value, 0);

    // The team changes before the position so that the position can serve as the marker: when x
    // reaches 1020.5, the client has heard from the peer since the team became 3, and a team still
    // at 0 means something. 1020.5 has an exact float value, so comparing with == is sound.
    game.peer().set_team(character, 3);
    game.peer().teleport(character, {1020.5f, 610.5f});
    ASSERT_TRUE(game.run_until(seconds(2), [&] {
        return first.world().get<wd::movement::WorldPosition>(on_first)->x == 1020.5f;
    })) << "the on-change position arrives";
    EXPECT_EQ(first.world().get<wd::identity::TeamId>(on_first)->value, 0)
        << "a once component is never sent again";

    auto& later = game.add_client(13);
    game.connect(later);
    game.join(later, "mage");
    // Waits for the first client's character to appear here, not for this client's own, since that
    // is the entity whose team is read next.
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return !local_of(later, character).is_null(); }));
    EXPECT_EQ(later.world().get<wd::identity::TeamId>(local_of(later, character))->value, 3);
    EXPECT_TRUE(later.world().has<engine::net::Interpolated>(local_of(later, character)));
}

TEST(Replication, VelocityChangesArriveAndOnlyMutatesAreAcknowledged) {
    Game game;
    auto& c = game.add_client(12);
    const Entity remote = game.peer().spawn_remote_character(99, {1010.5f, 600.5f}).value();
    game.connect(c);
    game.join(c, "mage");
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return !local_of(c, remote).is_null(); }));
    // The two velocities differ in both fields, so the value left from the first round cannot
    // satisfy the wait of the second.
    for (const wd::movement::MovementVelocity v :
         {wd::movement::MovementVelocity{1.5f, 0.0f}, {0.0f, -2.0f}}) {
        game.peer().move_constantly(remote, v);
        EXPECT_TRUE(game.run_until(
            seconds(2),
            [&] { return *c.world().get<wd::movement::MovementVelocity>(local_of(c, remote)) == v; }))
            << v.x << ", " << v.y;
    }
    // Acknowledged mutates leave the peer's books.
    game.peer().stop_moving(remote);
    // The remote has been stopped first, so its movement no longer gives the peer new changes to
    // send; the second then leaves time for the outstanding acknowledgements to come back and the
    // count to reach 0.
    game.run_for(seconds(1));
    EXPECT_EQ(game.peer().replication(0)->in_flight(), 0u);
}

TEST(Replication, ConfirmedValuesEqualThePeersOverALossyDuplicatingLink) {
    Game game({milliseconds(30), milliseconds(30), 0.25, 0.25, 7});
    auto& c = game.add_client(12);
    const Entity remote = game.peer().spawn_remote_character(99, {1010.5f, 600.5f}).value();
    game.connect(c);
    game.join(c, "zafire");
    ASSERT_TRUE(game.run_until(seconds(10), [&] { return joined(c) && !local_of(c, remote).is_null(); }));
    game.peer().move_constantly(remote, {2.0f, 1.0f});
    game.run_for(seconds(2));
    game.peer().stop_moving(remote);
    game.peer().set_team(remote, 4);
    // The comparison needs a settled state: the remote stands still by now, and three seconds give
    // changes lost on the way time to be sent again.
    game.run_for(seconds(3));
    expect_mirrored(game, c, *game.peer().character_of(0));
    const Entity local = local_of(c, remote);
    // The remote gets its own loop in place of expect_mirrored because one component is expected
    // to differ: its team was set to 4 after the client had received it.
    const auto theirs = server_values(game.server_world(), remote, c.id);
    const auto ours = client_values(c.world(), local);
    for (std::size_t f = 0; f < theirs.size(); ++f) {
        // Index 4 is TeamId's place in the replication rules, the same place the rule-mismatch
        // test alters, so reordering the rules means changing both.
        if (f == 4) continue;  // TeamId changed after it arrived: a once component keeps its first value
        EXPECT_EQ(ours[f], theirs[f])
            << c.world().resource<engine::net::NetProtocol>()->replication[f].type_name;
    }
}

// Each case runs a fresh game with a single option changed. The cases part ways in two places: a
// client that never connects stops after the connection check, and one that gets no answer stops
// after its text is found empty.
TEST(Join, ThePeerAnswersAsItsModeSays) {
    struct Case {
        const char* what;
        test_peer::GameOptions options;
        bool connects;
        // Empty when no rejection is expected, which covers both a peer that ignores the join and
        // one that never completes the handshake.
        std::optional<engine::Bytes> rejection;
    };
    test_peer::GameOptions version6, other_map, silent_join, silent_handshake;
    version6.protocol_version = 6;
    other_map.map_hash = 0x0102030405060708;
    silent_join.silent_join = true;
    silent_handshake.silent_handshake = true;
    const Case cases[] = {
        {"version 6", version6, true, engine::Bytes{0x00, 0x06}},
        {"another map", other_map, true,
         engine::Bytes{0x01, 0x88, 0x8E, 0x98, 0xA8, 0xC0, 0xE0, 0x80, 0x81, 0x01}},
        {"silent join", silent_join, true, std::nullopt},
        {"silent handshake", silent_handshake, false, std::nullopt},
    };
    for (const Case& k : cases) {
        Game game({milliseconds(10)}, k.options);
        auto& c = game.add_client(12);
        game.connect(c);
        if (!k.connects) {
            game.run_for(seconds(2));
            EXPECT_FALSE(c.world().has<engine::net::Connected>(c.entity)) << k.what;
            continue;
        }
        game.join(c, "mage");
        // The client turns what arrives into the player's text.
        auto* text = &c.world().resource<zandrel_network::JoinRejection>()->text;
        // The result is dropped on purpose: with a silent peer the wait runs its full two seconds
        // and the text stays empty, which is what that case expects. The checks below decide.
        game.run_until(seconds(2), [&] { return text->has_value(); });
        // The request is counted even when the peer does not answer it, so this separates a silent
        // peer from a join that never arrived.
        EXPECT_EQ(game.peer().join_requests(), 1) << k.what;
        EXPECT_FALSE(game.peer().character_of(0)) << k.what;
        if (!k.rejection) {
            EXPECT_FALSE(*text) << k.what;
            continue;
        }
        // The expected bytes go through the decoder and rejection_text, so the case compares the
        // text the player would read and not just the reason.
        auto sent = zandrel_network::decode_join_rejected(*k.rejection);
        ASSERT_TRUE(sent) << k.what;
        EXPECT_EQ(*text, zandrel_network::rejection_text(sent->reason, 5)) << k.what;
    }
}

// A peer on another protocol version answers each join with a rejection, which gives every attempt
// a visible reply without a character being spawned. The same client entity is used for both
// attempts.
TEST(Join, AReconnectedClientHasJoinChannelBothWaysOnItsNewTransport) {
    test_peer::GameOptions version6;
    version6.protocol_version = 6;
    Game game({milliseconds(10)}, version6);
    auto& c = game.add_client(12);
    const auto channel =
        c.world().resource<engine::net::NetProtocol>()->channel<zandrel_network::JoinChannel>();
    for (int attempt = 0; attempt < 2; ++attempt) {
        game.connect(c);
        game.join(c, "mage");
        const auto* channels = c.world().get<engine::net::TransportChannels>(c.entity);
        // Comparing with a list of exactly one channel catches a channel missing after the
        // reconnect as well as one added a second time.
        EXPECT_EQ(channels->send, std::vector<std::uint16_t>{*channel}) << attempt;
        EXPECT_EQ(channels->receive, std::vector<std::uint16_t>{*channel}) << attempt;
        auto& text = c.world().resource<zandrel_network::JoinRejection>()->text;
        EXPECT_TRUE(game.run_until(seconds(2), [&] { return text.has_value(); }))
            << "the answer arrives on attempt " << attempt;
        // Without the reset, the second attempt's wait would be satisfied at once by the text of
        // the first.
        text.reset();
        game.disconnect(c);
        game.run_for(seconds(1));
    }
    EXPECT_EQ(game.peer().join_requests(), 2);
}

// Neither change alters the number of rules: one only swaps their order, the other only the mode
// within a rule's name. Each must be enough for the peer to end the connection.
TEST(Protocol, ThePeerDisconnectsAClientWhoseReplicationRulesDiffer) {
    struct Case {
        const char* what;
        std::function<void(std::vector<engine::net::ReplicationRule>&)> change;
    };
    const Case cases[] = {
        {"two rules swapped", [](auto& rules) { std::swap(rules[10], rules[11]); }},
        {"TeamId on change",
         [](auto& rules) {
             rules[4].type_name = engine::net::rule_name("zandrel_world_data::identity::TeamId",
                                                         engine::net::ReplicationMode::OnChange);
         }},
    };
    for (const Case& k : cases) {
        engine::log::Capture capture;
        Game game;
        // The callback takes a copy of the rules, alters it and puts it back whole, so only this
        // client's protocol differs from the peer's.
        auto& c = game.add_client(12, [&](engine::net::NetProtocol& p) {
            auto rules = p.registry.replication_rules();
            k.change(rules);
            p.registry.replace_replication_rules(std::move(rules));
        });
        game.connect(c);
        // A client entity also carries Disconnected before it first connects. Seeing Connected
        // first shows that the later Disconnected ends a real connection.
        EXPECT_TRUE(
            game.run_until(seconds(2), [&] { return c.world().has<engine::net::Connected>(c.entity); }));
        EXPECT_TRUE(game.run_until(seconds(5), [&] {
            return c.world().has<engine::net::Disconnected>(c.entity);
        })) << k.what;
        EXPECT_TRUE(game.peer().server().connected_clients().empty()) << k.what;
    }
}

TEST(ClientEntity, StatesFollowTheConnectionAndEstablishmentIsAnnouncedOncePerConnection) {
    Game game;
    auto& c = game.add_client(12);
    int established = 0;
    c.app.add_observer(
        [&established](engine::Observed<engine::net::ConnectionEstablished>) { ++established; });
    // Joins the names of all the markers present, so overlapping states show up: an entity both
    // connecting and connected gives "connectingconnected", which equals none of the expected
    // texts, and one without markers gives an empty text.
    auto state = [&] {
        const engine::World& w = c.world();
        return std::string(w.has<engine::net::Connecting>(c.entity) ? "connecting" : "") +
               (w.has<engine::net::Connected>(c.entity) ? "connected" : "") +
               (w.has<engine::net::Disconnected>(c.entity) ? "disconnected" : "");
    };
    EXPECT_EQ(state(), "disconnected");
    EXPECT_TRUE(c.world().has<engine::net::MessageSender<zandrel_network::JoinRequest>>(c.entity))
        << "every client entity has a join sender";
    for (int round = 1; round <= 2; ++round) {
        game.connect(c);
        EXPECT_EQ(state(), "connecting");
        ASSERT_TRUE(game.run_until(seconds(3), [&] { return state() == "connected"; }));
        // The extra second gives a repeated announcement time to show before the count is
        // compared. The counter is not reset between rounds, so it must read 1, then 2.
        game.run_for(seconds(1));
        EXPECT_EQ(established, round);
        game.disconnect(c);
        EXPECT_EQ(state(), "disconnected");
        game.run_for(std::chrono::milliseconds(500));
    }
}

TEST(Join, RequestsWithoutAKnownCharacterSpawnNothing) {
    struct Case {
        const char* what;
        engine::Bytes request;
        const char* log;
    };
    const Case cases[] = {
        {"empty character", {0x05, 0x00, 0x03, 'd', 'e', 'v', 0x00}, "join without a character"},
        {"unknown character",
         {0x05, 0x00, 0x03, 'd', 'e', 'v', 0x04, 'n', 'o', 'n', 'e'},
         "character \"none\" not spawned"},
    };
    for (const Case& k : cases) {
        // Made anew for each case and before its game, so a line logged in one case cannot satisfy
        // the next.
        engine::log::Capture capture;
        test_peer::GameOptions any_map;
        any_map.map_hash = 0;
        Game game({milliseconds(10)}, any_map);
        auto& c = game.add_client(12);
        game.connect(c);
        ASSERT_TRUE(game.run_until(seconds(3),
                                   [&] { return c.world().has<engine::net::TransportChannels>(c.entity); }));
        auto request = zandrel_network::decode_join_request(k.request);
        ASSERT_TRUE(request) << k.what;
        // The request is put into the sender directly instead of through game.join, so that its
        // character text can be empty or unknown. The wait above makes sure the transport has its
        // channels first.
        c.world()
            .get_mut<engine::net::MessageSender<zandrel_network::JoinRequest>>(c.entity)
            ->send<zandrel_network::JoinChannel>(*request);
        EXPECT_TRUE(game.run_until(seconds(2), [&] { return game.peer().join_requests() == 1; })) << k.what;
        // The request has reached the peer by now; the extra time lets a character spawned for it
        // reach the client, so that the checks below would notice one.
        game.run_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(game.peer().character_of(0)) << k.what;
        EXPECT_FALSE(controlled(c)) << k.what;
        bool logged = false;
        for (const auto& r : capture.records()) logged = logged || r.message.find(k.log) != std::string::npos;
        EXPECT_TRUE(logged) << k.what;
    }
}

// Holds updates back in two places, first on the link to the client and then in the peer's
// replication. Each stage moves the remote to a new x (1030.5, then 1040.5), so a value left from
// the stage before cannot pass for the new one.
TEST(Replication, HeldPacketsAndPausedReplicationCatchUpAfterwards) {
    Game game;
    auto& c = game.add_client(12);
    const Entity remote = game.peer().spawn_remote_character(99, {1010.5f, 600.5f}).value();
    game.connect(c);
    game.join(c, "mage");
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return !local_of(c, remote).is_null(); }));
    // Looks the entity up again on each call and dereferences the result, so it may be used only
    // after the wait above has seen the remote on the client.
    auto x_on_client = [&] { return c.world().get<wd::movement::WorldPosition>(local_of(c, remote))->x; };

    game.peer().hold_packets(test_peer::Direction::ToClient, true);
    game.peer().teleport(remote, {1030.5f, 600.5f});
    game.run_for(seconds(1));
    EXPECT_EQ(x_on_client(), 1010.5f) << "nothing reaches the client while its packets are held";
    game.peer().hold_packets(test_peer::Direction::ToClient, false);
    EXPECT_TRUE(game.run_until(seconds(2), [&] { return x_on_client() == 1030.5f; }));

    game.peer().pause_replication(true);
    game.peer().teleport(remote, {1040.5f, 600.5f});
    game.run_for(seconds(1));
    // The client must still show the position from the stage before, which proves that the link
    // alone, now open again, does not bring the change.
    EXPECT_EQ(x_on_client(), 1030.5f);
    game.peer().pause_replication(false);
    EXPECT_TRUE(game.run_until(seconds(2), [&] { return x_on_client() == 1040.5f; }));
}

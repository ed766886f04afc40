// Replication messages: their bytes, the client's handling of cut and malformed messages, and the order
// in which buffered updates and mutates reach the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "engine/net/interpolation.hpp"
#include "engine/net/prediction.hpp"
#include "engine/net/replication.hpp"
#include "engine/net/socket.hpp"
#include "engine/net/transport.hpp"

using namespace engine::net;
using engine::Entity;

namespace {

// Feeds encoded replication messages to a client world and checks the resulting entities,
// components, acknowledgements and log lines. A test packs component values into a block, puts
// blocks into an update or mutate message, encodes it and hands it to the Client fixture.
// Buffering reads the header and queues the message; the world changes when apply() runs, so every
// expectation about entities needs an apply() before it. Server entities are looked up through the
// receiver's entity map, since local ids are the client's own. The last test replaces direct
// buffering with two transports over a simulated network.
struct Pos {
    float x = 0, y = 0;
    friend bool operator==(const Pos&, const Pos&) = default;
};
struct Team {
    std::uint8_t value = 0;
    friend bool operator==(const Team&, const Team&) = default;
};

// Writes the bit patterns of x and then y, each least significant byte first, eight bytes in all:
// 1.0f is 0x3F800000 and goes out as 00 00 80 3F. The copy relies on Pos being exactly two floats
// without padding.
void encode_pos(const Pos& p, Bytes& out) {
    ByteWriter w(out);
    std::uint32_t bits[2];
    std::memcpy(bits, &p, 8);
    w.u32_le(bits[0]);
    w.u32_le(bits[1]);
}
// The offset must not be past the end on entry, because the unsigned subtraction would wrap and
// let the length check pass. It advances by 8 on success and stays put on failure.
engine::Result<Pos, std::string> decode_pos(ByteSpan bytes, std::size_t& offset) {
    if (bytes.size() - offset < 8) return engine::Err(std::string("the input ended early"));
    Pos p;
    std::memcpy(&p, bytes.data() + offset, 8);
    offset += 8;
    return p;
}
void encode_team(const Team& t, Bytes& out) { out.push_back(t.value); }
// Values above 9 are refused so that a test can provoke a decoder's own error with bytes that are
// long enough. The offset moves only when a value is returned.
engine::Result<Team, std::string> decode_team(ByteSpan bytes, std::size_t& offset) {
    if (offset >= bytes.size()) return engine::Err(std::string("the input ended early"));
    if (bytes[offset] > 9) return engine::Err(std::string("no such team"));
    return Team{bytes[offset++]};
}

Bytes pos_bytes(float x, float y) {
    Bytes b;
    encode_pos({x, y}, b);
    return b;
}

// A client world with the role (0), Pos (1, on change) and Team (2, once).
struct Client {
    // The order of registration fixes the component indices that the tests write as bare numbers.
    // Swapping the two add_replicated calls would make index 1 decode as a Team.
    Client() {
        init_net_protocol(world);
        add_replicated<Pos>(world, "test::Pos", ReplicationMode::OnChange, &encode_pos, &decode_pos);
        add_replicated<Team>(world, "test::Team", ReplicationMode::Once, &encode_team, &decode_team);
    }
    // Queues the message or logs why its header was refused; components stay as they are until
    // apply().
    void update(const Bytes& bytes) { buffer_update(receiver, bytes); }
    void mutate(const Bytes& bytes) { buffer_mutate(receiver, bytes); }
    void apply() { apply_replication(world, receiver, world.resource<NetProtocol>()->replication); }
    // Gives a null entity for a server entity the client has no mapping for, which is how the
    // tests tell that nothing was spawned.
    Entity local(Entity server) const { return receiver.entities.find(server); }
    const Pos* pos(Entity server) const { return world.get<Pos>(local(server)); }

    engine::World world;
    ReplicationReceiver receiver;
};

const Entity s5{5, 0};
const Entity s6{6, 0};

// A block is a run of component indices, each followed directly by its value. The value has no
// length of its own, so the decoder decides where the next index starts.
Bytes block_pos(float x, float y) {
    Bytes block;
    append_component(block, 1, pos_bytes(x, y));
    return block;
}

}  // namespace

TEST(ReplicationBytes, EntitiesSectionsIndicesAndAcks) {
    struct Case {
        const char* what;
        Bytes bytes;
        Bytes expected;
    };
    auto entity = [](Entity e) {
        Bytes b;
        ByteWriter w(b);
        write_entity(w, e);
        return b;
    };
    Bytes team;
    append_component(team, 2, Bytes{3});
    // With changes as the last section, the entries run to the end of the message and need no
    // count. Adding a despawn brings in a count for the despawns, since another section follows
    // them.
    UpdateMessage changes_only{7, {}, {}, {}, {}, {{s5, team}}};
    UpdateMessage despawns_and_changes{7, {}, {}, {s6}, {}, {{s5, team}}};
    // Message index 258, the update tick 7 it depends on, and its own tick 9. The index is a fixed
    // two bytes, 02 01, while the ticks have variable length.
    MutateMessage mutate{258, 7, 9, {}, {}, {{s5, team}}};
    const std::uint16_t acks[] = {258, 1};
    // An entity's first number is its index doubled, plus 1 if a generation follows. Index 5 gives
    // 10 (0x0A), and with generation 1 it gives 11 (0x0B) and then 1. Index 64 with a generation
    // gives 129, which no longer fits seven bits and becomes 81 01. In a change, the byte after
    // the entity is the block's length: 2 for one index byte and one team byte.
    const Case cases[] = {
        {"index 5", entity({5, 0}), {0x0A}},
        {"index 5 generation 1", entity({5, 1}), {0x0B, 0x01}},
        {"index 64 generation 300", entity({64, 300}), {0x81, 0x01, 0xAC, 0x02}},
        {"changes alone have no count", encode_update(changes_only), {0x10, 0x07, 0x0A, 0x02, 0x02, 0x03}},
        {"despawns carry the count",
         encode_update(despawns_and_changes),
         {0x14, 0x07, 0x01, 0x0C, 0x0A, 0x02, 0x02, 0x03}},
        {"mutate index after the flags",
         encode_mutate(mutate),
         {0x04, 0x02, 0x01, 0x07, 0x09, 0x0A, 0x02, 0x02, 0x03}},
        {"acks in order of receipt", encode_ack(acks), {0x02, 0x01, 0x01, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;

    // Reading gives the entities back, and a cut generation leaves the reader where it was.
    for (const Entity e : {Entity{5, 0}, Entity{5, 1}, Entity{0x7FFFFFFF, 0xFFFFFFFF}}) {
        const Bytes b = entity(e);
        ByteReader r(b);
        EXPECT_EQ(read_entity(r).value(), e);
        EXPECT_EQ(r.remaining(), 0u);
    }
    // 0x0B says that a generation follows, but the input ends. The reader must return to 0, not
    // stop at 1 with half an entity consumed.
    const Bytes cut{0x0B};
    ByteReader r(cut);
    EXPECT_FALSE(read_entity(r));
    EXPECT_EQ(r.position(), 0u);
}

TEST(ReplicationReceive, CutHeadersAreLoggedWithTheirExactLines) {
    struct Case {
        bool update;
        Bytes bytes;
        std::string line;
    };
    // A cut variable-length integer is reported where it starts: 0x80 at byte 1 asks for another
    // byte, and the error says 1. A cut mutate index is reported where the input ends, so 04 02
    // says 2. Five bytes FF FF FF FF 7F are complete but carry 35 bits, too many for a 32-bit
    // tick, hence malformed and not cut.
    const Case cases[] = {
        {true, {}, "unable to receive update message: unexpected end of message at byte 0"},
        {true, {0x10, 0x80}, "unable to receive update message: unexpected end of message at byte 1"},
        {true,
         {0x11, 0x01, 0x05, 0x01},
         "unable to receive update message: unexpected end of message at byte 2"},
        {true,
         {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         "unable to receive update message: malformed variable-length integer at byte 1"},
        {false, {0x04, 0x02}, "unable to buffer mutate message: unexpected end of message at byte 2"},
        {false,
         {0x04, 0x02, 0x01, 0x07},
         "unable to buffer mutate message: unexpected end of message at byte 4"},
        {false,
         {0x02, 0x02, 0x01, 0x07, 0x07},
         "unable to buffer mutate message: unexpected end of message at byte 5"},
    };
    for (const Case& c : cases) {
        // A fresh capture and client per case keep one case's line or queue from satisfying the
        // next.
        engine::log::Capture capture;
        Client client;
        c.update ? client.update(c.bytes) : client.mutate(c.bytes);
        EXPECT_TRUE(capture.contains(engine::log::Level::Warn, c.line)) << c.line;
        EXPECT_TRUE(client.receiver.updates.empty() && client.receiver.mutates.empty());
        EXPECT_TRUE(client.receiver.acks.empty()) << "a dropped mutate is not acknowledged";
    }
}

TEST(ReplicationReceive, AMappingEntryIsSkippedWholeAndTheChangesAfterItApply) {
    engine::log::Capture capture;
    Client client;
    // The mapping entry stands ahead of the changes. If the reader misjudged the size of its
    // entity or its 64-bit value, the change for s5 would be read from the wrong byte.
    UpdateMessage m{3, {}, {{s6, 0x0102030405060708}}, {}, {}, {{s5, block_pos(1, 2)}}};
    client.update(encode_update(m));
    client.apply();
    ASSERT_NE(client.pos(s5), nullptr);
    EXPECT_EQ(*client.pos(s5), (Pos{1, 2}));
    // Skipping the entry means that it creates no entity and no mapping either.
    EXPECT_TRUE(client.local(s6).is_null());
    EXPECT_TRUE(client.world.has<Replicated>(client.local(s5)));
    EXPECT_EQ(client.world.get<ConfirmedTick>(client.local(s5))->tick, 3u);
}

TEST(ReplicationReceive, AMutateWaitsForItsUpdateThenApplies) {
    Client client;
    // Message index 1, dependent on update tick 10, with values of tick 12. No update has arrived
    // yet, so apply() has to leave it queued.
    client.mutate(encode_mutate({1, 10, 12, {}, {}, {{s5, block_pos(5, 5)}}}));
    client.apply();
    EXPECT_TRUE(client.local(s5).is_null());
    EXPECT_EQ(client.receiver.mutates.size(), 1u);
    EXPECT_EQ(client.receiver.acks, (std::vector<std::uint16_t>{1}))
        << "acknowledged on receipt, not on applying";
    client.update(encode_update({10, {}, {}, {}, {}, {{s5, block_pos(1, 1)}}}));
    // One apply() handles the update first and then the mutate it releases: Pos goes from (1, 1)
    // to (5, 5), and the confirmed tick from 10 to 12.
    client.apply();
    EXPECT_EQ(*client.pos(s5), (Pos{5, 5}));
    EXPECT_EQ(client.world.get<ConfirmedTick>(client.local(s5))->tick, 12u);
    EXPECT_TRUE(client.receiver.mutates.empty());
}

TEST(ReplicationReceive, OlderMutationsAndChangesForDespawnedEntitiesAreIgnored) {
    Client client;
    client.update(encode_update({10, {}, {}, {}, {}, {{s5, block_pos(1, 1)}, {s6, block_pos(2, 2)}}}));
    // Tick 14 arrives before tick 12, and both wait for the same update. Applying them in order of
    // arrival would end at (3, 3).
    client.mutate(encode_mutate({1, 10, 14, {}, {}, {{s5, block_pos(4, 4)}}}));
    client.mutate(encode_mutate({2, 10, 12, {}, {}, {{s5, block_pos(3, 3)}}}));
    client.apply();
    EXPECT_EQ(*client.pos(s5), (Pos{4, 4})) << "applied by message tick, the older one is ignored";
    // Applied in message-tick order across frames too: a late tick 13 is older than tick 14's state.
    client.mutate(encode_mutate({3, 10, 13, {}, {}, {{s5, block_pos(9, 9)}}}));
    client.apply();
    EXPECT_EQ(*client.pos(s5), (Pos{4, 4}));
    // Indices 2 and 3 changed nothing, yet they are acknowledged like the one that did.
    EXPECT_EQ(client.receiver.acks, (std::vector<std::uint16_t>{1, 2, 3}));

    // The client despawns its copy; the server's later word does not bring it back.
    const Entity gone = client.local(s6);
    client.world.despawn(gone);
    client.update(encode_update({16, {}, {}, {}, {}, {{s6, block_pos(7, 7)}}}));
    client.mutate(encode_mutate({4, 16, 16, {}, {}, {{s6, block_pos(8, 8)}}}));
    client.apply();
    // The mapping outlives the local entity. It still leads to the dead one, and that is how later
    // messages for s6 are recognised as unwanted; without it they would look like a new entity.
    EXPECT_EQ(client.local(s6), gone);
    // Only s5 is left. A replacement spawned for s6 would make it 2.
    EXPECT_EQ(client.world.entity_count(), 1u);
}

TEST(ReplicationReceive, AMalformedSectionKeepsWhatCameBeforeAndLogsTheTick) {
    struct Case {
        const char* what;
        Bytes block;
        std::string error;
    };
    // Three ways to fail inside a change: an index that was not registered, a team of 200 where 9
    // is the limit, and three bytes where a Pos needs eight.
    Bytes unknown, refused, cut;
    append_component(unknown, 40, Bytes{1});
    append_component(refused, 2, Bytes{200});
    append_component(cut, 1, Bytes{1, 2, 3});
    // The offsets follow from the message sent below: flags, tick 21, despawn count, s6, s5 and
    // the block length take bytes 0 to 5. The index is therefore at byte 6 and its value starts at
    // byte 7.
    const Case cases[] = {
        {"unknown function", unknown, "unknown replication function at byte 6: index 40"},
        {"refused value", refused, "invalid component value at byte 7: test::Team: no such team"},
        {"value past its block", cut, "invalid component value at byte 7: test::Pos: the input ended early"},
    };
    for (const Case& c : cases) {
        engine::log::Capture capture;
        Client client;
        // s6 must exist first, or its despawn would prove nothing.
        client.update(encode_update({3, {}, {}, {}, {}, {{s6, block_pos(1, 1)}}}));
        client.apply();
        ASSERT_FALSE(client.local(s6).is_null());
        // Despawns are applied ahead of changes and are not rolled back when a later entry fails.
        // The entity whose block is bad must not appear, not even empty.
        client.update(encode_update({21, {}, {}, {s6}, {}, {{s5, c.block}}}));
        client.apply();
        EXPECT_TRUE(client.local(s6).is_null()) << c.what << ": the despawn before the bad change stays";
        EXPECT_TRUE(client.local(s5).is_null()) << c.what;
        EXPECT_TRUE(
            capture.contains(engine::log::Level::Warn, "update message of tick 21 malformed: " + c.error))
            << c.what;
    }
    // A count larger than the rest of the message is refused before anything is read or allocated.
    engine::log::Capture capture;
    Client client;
    // FF FF FF FF 0F is a despawn count of 4294967295 with one byte left in the message. An entity
    // takes at least one byte, so the count can be refused by comparing it with what remains.
    client.update(Bytes{0x14, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x0A});
    client.apply();
    EXPECT_TRUE(capture.contains(
        engine::log::Level::Warn,
        "update message of tick 2 malformed: entry count larger than the message at byte 2"));
}

TEST(ReplicationReceive, ABrokenServerIsToldOnceAndThenSummedUpAtMostOnceASecond) {
    engine::log::Capture capture;
    Client client;
    // Counts full reports and summaries alike, because the summary text also contains "malformed".
    const auto malformed_lines = [&] {
        return std::count_if(capture.records().begin(), capture.records().end(), [](const auto& r) {
            return r.message.find("malformed") != std::string::npos ||
                   r.message.find("unable to") != std::string::npos;
        });
    };
    // Two seconds of frames, each with a cut update, a cut mutate and an update with a bad section.
    Bytes bad;
    append_component(bad, 40, Bytes{1});
    // 120 frames with three bad messages each make 360. The clock runs from 1000 ms to 2983 ms,
    // which leaves room for two summaries beside the one full report.
    for (int frame = 0; frame < 120; ++frame) {
        client.update(Bytes{0x10});
        client.mutate(Bytes{0x04, 0x02});
        // Unlike the two before it, this message has a sound header and gets queued, so its error
        // arises in apply(). Both places must share one count for the total to come out.
        client.update(encode_update({std::uint32_t(frame + 1), {}, {}, {}, {}, {{s5, bad}}}));
        client.apply();
        summarise_malformed(client.receiver, Instant{std::chrono::milliseconds(1000 + frame * 1000 / 60)});
    }
    EXPECT_TRUE(capture.contains(engine::log::Level::Warn,
                                 "unable to receive update message: unexpected end of message at byte 1"));
    // The first in full, then one summary a second: the 359 that followed the first, all counted.
    EXPECT_EQ(malformed_lines(), 3);
    std::uint64_t summed = 0;
    for (const auto& r : capture.records()) {
        unsigned long long n = 0;
        // A line that does not begin with a number converts nothing and is skipped, so the first
        // report adds nothing to the sum.
        if (std::sscanf(r.message.c_str(), "%llu more malformed replication messages dropped", &n) == 1)
            summed += n;
    }
    // Messages dropped after the last summary are not logged yet and sit in malformed_unreported.
    // Adding them shows that none was lost between summaries.
    EXPECT_EQ(summed + client.receiver.malformed_unreported, 359u);
    EXPECT_FALSE(capture.contains(engine::log::Level::Error, "malformed"));
}

TEST(ReplicationReceive, RemovalsAndTheRoleMarkers) {
    Client client;
    Bytes controlled = block_pos(1, 1), interpolated = block_pos(2, 2);
    // Index 0 carries the role: value 0 marks the entity as controlled and predicted, value 1 as
    // interpolated.
    append_component(controlled, 0, Bytes{0});
    append_component(interpolated, 0, Bytes{1});
    client.update(encode_update({3, {}, {}, {}, {}, {{s5, controlled}, {s6, interpolated}}}));
    client.apply();
    const Entity mine = client.local(s5), theirs = client.local(s6);
    EXPECT_TRUE(client.world.has<Controlled>(mine) && client.world.has<Predicted>(mine));
    EXPECT_FALSE(client.world.has<Interpolated>(mine));
    EXPECT_TRUE(client.world.has<Interpolated>(theirs));
    EXPECT_FALSE(client.world.has<Controlled>(theirs));
    // Removes component 1 from s5 and from an entity the client has never seen. The unknown one
    // must be passed over without stopping the message.
    client.update(encode_update({5, {}, {}, {}, {{s5, {1}}, {Entity{99, 0}, {1}}}, {}}));
    client.apply();
    EXPECT_FALSE(client.world.has<Pos>(mine));
    EXPECT_TRUE(client.world.has<Pos>(theirs));
}

// A mutate's values go where their entity's role sends them: the controlled entity's to its confirmed
// store (and, unsynced, onto it), the interpolated entity's into its history while it keeps showing what
// it has, an unmarked entity's straight onto it; a role earlier in the same block redirects what follows.
TEST(ReplicationReceive, MutatedValuesFollowTheRoleOfTheirEntity) {
    Client client;
    // Component 1 gets both treatments, so the role alone decides where a Pos value goes. Team
    // gets neither and is written directly whatever the role.
    set_predicted(client.world, 1);
    set_interpolation<Pos>(
        client.world, 1, +[](const Pos& a, const Pos& b, float t) {
            return Pos{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        });
    const Entity s7{7, 0}, s8{8, 0};
    Bytes controlled = block_pos(1, 1), interpolated = block_pos(2, 2);
    append_component(controlled, 0, Bytes{0});
    append_component(interpolated, 0, Bytes{1});
    client.update(encode_update(
        {3,
         {},
         {},
         {},
         {},
         {{s5, controlled}, {s6, interpolated}, {s7, block_pos(3, 3)}, {s8, block_pos(4, 4)}}}));
    client.apply();
    // Order matters in this block. The role comes first, so the Pos after it goes to the history
    // and (3, 3) stays visible, while the Team still lands on the entity.
    Bytes becomes_remote;
    append_component(becomes_remote, 0, Bytes{1});
    append_component(becomes_remote, 1, pos_bytes(30, 30));
    append_component(becomes_remote, 2, Bytes{5});
    client.mutate(encode_mutate(
        {1,
         3,
         4,
         {},
         {},
         {{s5, block_pos(10, 10)}, {s6, block_pos(20, 20)}, {s7, becomes_remote}, {s8, block_pos(40, 40)}}}));
    client.apply();

    // Copies the samples of component 1 as pairs of tick and value. The result is empty both for
    // an entity without a history and for a history without that component.
    const auto history = [&](Entity server) {
        std::vector<std::pair<std::uint32_t, Pos>> out;
        if (const auto* h = client.world.get<ConfirmedHistory>(client.local(server)))
            if (const auto* c = h->of(1))
                for (const ConfirmedSample& s : confirmed_samples(*c))
                    out.emplace_back(s.tick, *static_cast<const Pos*>(s.value));
        return out;
    };
    using History = std::vector<std::pair<std::uint32_t, Pos>>;
    const auto* store = client.world.get<ConfirmedStore>(client.local(s5));
    ASSERT_NE(store, nullptr);
    ASSERT_NE(store->find(1), nullptr);
    EXPECT_EQ(*store->find(1)->get<Pos>(), (Pos{10, 10}));
    EXPECT_EQ(*client.pos(s5), (Pos{10, 10})) << "unsynced, the value is taken as it comes";
    EXPECT_EQ(*client.pos(s6), (Pos{2, 2}));
    // The mutate's sample is the only one; the (2, 2) from the update of tick 3 was written to the
    // entity and is not in the history.
    EXPECT_EQ(history(s6), (History{{4, {20, 20}}}));
    EXPECT_TRUE(client.world.has<Interpolated>(client.local(s7)));
    EXPECT_EQ(*client.pos(s7), (Pos{3, 3})) << "the role before it made the value a confirmation";
    EXPECT_EQ(history(s7), (History{{4, {30, 30}}}));
    EXPECT_EQ(client.world.get<Team>(client.local(s7))->value, 5);
    EXPECT_EQ(*client.pos(s8), (Pos{40, 40}));
    EXPECT_TRUE(history(s8).empty());
    // The confirmed tick advances to the mutate's tick even where the value was kept aside and the
    // visible component did not change.
    for (const Entity server : {s5, s6, s7, s8})
        EXPECT_EQ(client.world.get<ConfirmedTick>(client.local(server))->tick, 4u);
}

TEST(ReplicationReceive, AFloodOfUpdatesThroughATwoSecondStallIsAppliedWholeInOrderAndWaitsBounded) {
    // 800 updates a second over a lossy link; the client stalls for two seconds in the middle and then
    // finds 1600 of them at once. What it cannot keep stays unacknowledged with the sender.
    using std::chrono::milliseconds;
    engine::log::Capture capture;
    ProtocolRegistry registry;
    register_layer_protocol(registry);
    const std::uint16_t channel = registry.channel(names::update_channel).value();
    auto network = MemoryNetwork::create({milliseconds(30), milliseconds(10), 0.05, 0.0, 7});
    auto server_socket = network->bind(SocketAddress::v4(127, 0, 0, 1, 1)).value();
    auto client_socket = network->bind(SocketAddress::v4(127, 0, 0, 1, 2)).value();
    // Both ends take their settings from one registry, so the channel number means the same
    // channel on either side.
    Transport server(registry.channel_settings());
    Transport transport(registry.channel_settings());
    Client client;
    std::vector<std::uint32_t> applied;
    // Replaces the way Pos is written so that each applied update leaves its tick behind. The
    // final Pos alone could not reveal a skipped or repeated update. The insert keeps the normal
    // effect.
    client.world.resource<NetProtocol>()->replication[1].write =
        [&](engine::World& w, Entity e, const engine::ErasedValue& v, std::uint32_t tick) {
            applied.push_back(tick);
            w.insert(e, *v.get<Pos>());
        };

    std::uint32_t sent = 0;
    std::size_t most_waiting = 0;
    const Instant stall_from{std::chrono::seconds(1)}, stall_until{std::chrono::seconds(3)};
    Instant next_frame{0};
    // Four updates per 5 ms step for four seconds make 3200, with ticks 1 to 3200. The last two
    // seconds send nothing new and leave time for resends and for emptying the backlog.
    for (Instant now{0}; now < std::chrono::seconds(6); now += milliseconds(5)) {
        for (int k = 0; k < 4 && now < std::chrono::seconds(4); ++k, ++sent) {
            const std::uint32_t tick = sent + 1;
            ASSERT_TRUE(server.send(
                channel, encode_update({tick, {}, {}, {}, {}, {{s5, block_pos(float(tick), 0)}}})));
        }
        while (auto d = server_socket->receive(now)) server.receive_packet(now, d->data);
        for (const Bytes& p : server.build_packets(now, 0))
            server_socket->send(now, client_socket->local_address(), p);
        // The server side above runs at every step, the client at most once per 16 ms. During the
        // stall it neither reads nor acknowledges, so the sender has to hold on to its messages.
        if (now < next_frame || (now >= stall_from && now < stall_until)) continue;
        next_frame = now + milliseconds(16);
        while (auto d = client_socket->receive(now)) transport.receive_packet(now, d->data);
        // Takes messages from the transport up to the receiver's limit; the rest wait there for a
        // later frame.
        receive_updates(client.receiver, [&] { return transport.receive(channel); });
        // Measured between receiving and applying, because apply() empties the queue.
        most_waiting = std::max(most_waiting, client.receiver.updates.size());
        client.apply();
        for (const Bytes& p : transport.build_packets(now, 0))
            client_socket->send(now, server_socket->local_address(), p);
    }
    ASSERT_EQ(applied.size(), sent);
    // Together with the equal sizes, this rules out gaps, repeats and swaps.
    for (std::uint32_t i = 0; i < sent; ++i) ASSERT_EQ(applied[i], i + 1) << "in order, each once";
    EXPECT_LE(most_waiting, ReplicationLimits::max_buffered_updates);
    // Reaching the limit exactly shows that the stall was long enough to test it; a smaller peak
    // would satisfy the bound without exercising it.
    EXPECT_EQ(most_waiting, ReplicationLimits::max_buffered_updates) << "the stall filled the receiver";
    EXPECT_FALSE(capture.contains(engine::log::Level::Error, "update message of tick"));
}

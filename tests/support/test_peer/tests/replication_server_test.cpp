// The peer's side of replication: reading acknowledgements, and which values a snapshot carries in its
// update and its mutate as the world and the acknowledgements change.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "test_peer/replication_server.hpp"

using namespace test_peer;
using engine::Bytes;

TEST(PeerAckReader, TwoBytesPerIndexAndOddLengthsRefused) {
    struct Case {
        Bytes bytes;
        std::optional<std::vector<std::uint16_t>> indices;
    };
    const Case cases[] = {
        {{}, std::vector<std::uint16_t>{}},
        {{0x02, 0x01}, std::vector<std::uint16_t>{258}},
        {{0x02, 0x01, 0x01, 0x00}, std::vector<std::uint16_t>{258, 1}},
        {{0xFF, 0xFF, 0x00, 0x00}, std::vector<std::uint16_t>{65535, 0}},
        {{0x02}, std::nullopt},
        {{0x02, 0x01, 0x01}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = decode_ack(c.bytes);
        ASSERT_EQ(r.has_value(), c.indices.has_value()) << c.bytes.size();
        if (r) {
            EXPECT_EQ(*r, *c.indices);
        }
    }
}

namespace {

// One byte; the tag makes two component types of it.
template <int Tag>
struct Byte {
    std::uint8_t v = 0;
};
template <int Tag>
void encode_byte(const Byte<Tag>& v, Bytes& out) {
    out.push_back(v.v);
}
template <int Tag>
engine::Result<Byte<Tag>, std::string> decode_byte(engine::ByteSpan b, std::size_t& offset) {
    if (offset >= b.size()) return engine::Err(std::string("end"));
    return Byte<Tag>{b[offset++]};
}
using Value = Byte<0>;
using Fixed = Byte<1>;

// A server world with an on-change component (function 1) and a once component (function 2).
struct Server {
    Server() {
        engine::net::init_net_protocol(world);
        engine::net::add_replicated<Value>(world, "t::Value", engine::net::ReplicationMode::OnChange,
                                           &encode_byte<0>, &decode_byte<0>);
        engine::net::add_replicated<Fixed>(world, "t::Fixed", engine::net::ReplicationMode::Once,
                                           &encode_byte<1>, &decode_byte<1>);
    }
    Snapshot build(std::uint32_t tick) {
        return replication.build(world, world.resource<engine::net::NetProtocol>()->replication, tick);
    }
    engine::World world;
    ReplicationServer replication{12};
};

}  // namespace

TEST(PeerReplication, OnceValuesTravelOnceAndAnAckSettlesExactlyWhatItsMutateCarried) {
    Server s;
    const engine::Entity e = s.world.spawn_with(Value{1}, Fixed{1});
    Snapshot first = s.build(2);
    ASSERT_TRUE(first.update);
    EXPECT_EQ(*first.update, (Bytes{0x10, 0x02, 0x00, 0x04, 0x01, 0x01, 0x02, 0x01}));
    EXPECT_FALSE(first.mutate);

    s.world.insert(e, Value{2});
    s.world.insert(e, Fixed{9});
    Snapshot second = s.build(4);
    EXPECT_FALSE(second.update) << "a once component is not sent again";
    ASSERT_TRUE(second.mutate);
    // Flags, index 0, update tick 2, message tick 4, entity 0, block.
    EXPECT_EQ(*second.mutate, (Bytes{0x04, 0x00, 0x00, 0x02, 0x04, 0x00, 0x02, 0x01, 0x02}));
    // Unacknowledged, the value goes again; an ack of the first mutate settles it.
    s.world.insert(e, Value{3});
    Snapshot third = s.build(6);
    ASSERT_TRUE(third.mutate);
    EXPECT_EQ(third.mutate->back(), 0x03);
    s.replication.acknowledge(std::vector<std::uint16_t>{1});
    s.replication.acknowledge(std::vector<std::uint16_t>{0});  // older: does not undo the newer ack
    EXPECT_FALSE(s.build(8).mutate);
    EXPECT_EQ(s.replication.in_flight(), 0u);

    s.world.remove<Value>(e);
    Snapshot removed = s.build(10);
    ASSERT_TRUE(removed.update);
    EXPECT_EQ(*removed.update, (Bytes{0x08, 0x0A, 0x00, 0x01, 0x01}));
    s.world.despawn(e);
    Snapshot despawned = s.build(12);
    ASSERT_TRUE(despawned.update);
    EXPECT_EQ(*despawned.update, (Bytes{0x04, 0x0C, 0x00}));
}

TEST(PeerReplication, AValueBackToTheAcknowledgedOneIsSentWhileAnotherIsInFlight) {
    Server s;
    const engine::Entity e = s.world.spawn_with(Value{1}, Fixed{1});
    ASSERT_TRUE(s.build(2).update);  // acknowledged with the update: 1
    s.world.insert(e, Value{2});
    ASSERT_TRUE(s.build(4).mutate);  // 2 on its way, not acknowledged
    s.world.insert(e, Value{1});
    const Snapshot back = s.build(6);
    ASSERT_TRUE(back.mutate) << "without it the client would keep 2";
    EXPECT_EQ(back.mutate->back(), 0x01);
    s.replication.acknowledge(std::vector<std::uint16_t>{1});
    EXPECT_FALSE(s.build(8).mutate) << "once the return to 1 is acknowledged, nothing is left to send";
}

// Registry digests and their messages: the protocol check's bytes and debug form, which registry a
// mismatch names, the replication digest's byte layout, and message kind framing.
#include <gtest/gtest.h>
#include <xxhash.h>

#include "engine/net/protocol.hpp"
#include "engine/net/seahash.hpp"

using namespace engine::net;

// Checks how two peers compare the names they registered, against bytes written out by hand. A
// registry is filled with names, check() turns them into optional digests, and verify() compares a
// received check with the registry's own and returns the registry that differs. Replication rules
// have a separate digest, and a kind number in front of a record frames a message. The tests share
// no state.
TEST(ProtocolCheck, BytesDebugFormAndVerification) {
    const ProtocolCheck check{0x0102, std::nullopt, 5};
    // 0x0102 is 258: its low seven bits, 2, with the continuation bit give 0x82, and 258 / 128 = 2
    // follows. The lone 0 marks the absent digest.
    EXPECT_EQ(encode_protocol_check(check), Bytes({1, 0x82, 0x02, 0, 1, 5}));
    EXPECT_EQ(decode_protocol_check(encode_protocol_check(check)).value(), check);
    EXPECT_EQ(check.debug(),
              "ProtocolCheck { messages: Some(0x0000000000000102), components: None, channels: "
              "Some(0x0000000000000005) }");
    // In order: a presence byte that is neither 0 nor 1, a digest missing after its presence byte,
    // a check one digest short, and one with a byte left over.
    for (const Bytes& bad : {Bytes{2}, Bytes{1}, Bytes{0, 0}, Bytes{0, 0, 0, 0}})
        EXPECT_FALSE(decode_protocol_check(bad)) << testing::PrintToString(bad);

    ProtocolRegistry r;
    r.add_channel("a::Channel", {});
    r.add_message("a::Hello");
    r.add_component("a::Position");
    // Each digest is SeaHash over the names, each followed by 0xFF.
    const Bytes hello{'a', ':', ':', 'H', 'e', 'l', 'l', 'o', 0xFF};
    EXPECT_EQ(r.check().messages, seahash(hello));
    EXPECT_TRUE(r.verify(r.check()));
    EXPECT_TRUE(r.verify({}));  // absent digests are not compared
    struct Case {
        ProtocolCheck received;
        RegistryMismatch mismatch;
        std::string_view text;
    };
    // A single digest is present per case and differs from the registry's, so the error can only
    // come from that registry.
    for (const Case& c : {Case{{1, std::nullopt, std::nullopt},
                               RegistryMismatch::Messages,
                               "protocol check failed: the message registry differs from the server's"},
                          Case{{std::nullopt, 1, std::nullopt},
                               RegistryMismatch::Components,
                               "protocol check failed: the component registry differs from the server's"},
                          Case{{std::nullopt, std::nullopt, 1},
                               RegistryMismatch::Channels,
                               "protocol check failed: the channel registry differs from the server's"}}) {
        auto v = r.verify(c.received);
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error(), c.mismatch);
        EXPECT_EQ(describe(v.error()), c.text);
    }
}

TEST(ReplicationDigest, RulesInOrderWithPriorityLeastSignificantFirst) {
    ProtocolRegistry r;
    r.add_replication_rule({"a::Position", 1});
    r.add_replication_rule({"b::Team", 0x0203});
    // Per rule: a zero byte, the priority in eight bytes, the name, then 0xFF. Priority 0x0203
    // becomes 03 02 and six zeros.
    Bytes expected{0,   1,    0, 0,    0,    0, 0, 0, 0, 'a', ':', ':', 'P', 'o', 's', 'i', 't', 'i', 'o',
                   'n', 0xFF, 0, 0x03, 0x02, 0, 0, 0, 0, 0,   0,   'b', ':', ':', 'T', 'e', 'a', 'm', 0xFF};
    EXPECT_EQ(r.replication_digest(), XXH3_64bits(expected.data(), expected.size()));
}

TEST(MessageFraming, KindNumberThenRecord) {
    const Bytes body = encode_message(200, Bytes{7, 8});
    EXPECT_EQ(body, Bytes({0xC8, 0x01, 7, 8}));
    auto decoded = decode_message(body, 201);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, 200);
    EXPECT_EQ(Bytes(decoded->record.begin(), decoded->record.end()), Bytes({7, 8}));
    // The second argument bounds the kind from above: 200 is accepted under 201 and refused under
    // 200.
    EXPECT_EQ(decode_message(body, 200).error(), MessageError::UnknownKind) << "an unregistered kind";
    EXPECT_EQ(decode_message(Bytes{}, 1).error(), MessageError::UnknownKind);
}

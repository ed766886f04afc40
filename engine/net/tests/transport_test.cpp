// Transport packets and channels: header bytes, acknowledgement bits, refused packets, resend timing,
// fragmentation with out-of-order reassembly, and exactly-once ordered delivery over a bad link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/net/socket.hpp"
#include "engine/net/transport.hpp"

using namespace engine::net;
using std::chrono::milliseconds;

namespace {

Transport reliable_pair_side() {
    return Transport({{ChannelMode::UnorderedUnreliable},
                      {ChannelMode::OrderedReliable, Duration(0), 1.5f, Duration(0), 1.0f},
                      {ChannelMode::SequencedUnreliable}});
}

Bytes message(std::uint32_t n, std::size_t size = 8) {
    Bytes b(size, static_cast<std::uint8_t>(n * 31));
    for (int i = 0; i < 4 && static_cast<std::size_t>(i) < size; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    return b;
}

}  // namespace

TEST(TransportPacket, HeaderBytesAndFragmentSize) {
    Bytes out;
    write_transport_header(out, {TransportPacketType::Fragment, 0x0102, 0xFFFF, 0x80000001, 0x0A0B0C0D});
    EXPECT_EQ(out, Bytes({0x01, 0x01, 0x02, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x01, 0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(fragment_size_for(1200), 1162u);

    TransportPacket p;
    p.groups.push_back({2, {{std::nullopt, {0xAA}}, {std::uint16_t{0x0304}, {0xBB, 0xCC}}}});
    const Bytes bytes = write_transport_packet(p);
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.end()),
              Bytes({0x02, 0x02, 0x00, 0x01, 0xAA, 0x01, 0x03, 0x04, 0x02, 0xBB, 0xCC}));
    EXPECT_EQ(read_transport_packet(bytes, {3, 16}).value(), p);
}

TEST(TransportPacket, MalformedPacketsAreDroppedWhole) {
    const Bytes header{0, 0, 1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto with = [&](Bytes tail, std::uint8_t type = 0) {
        Bytes b = header;
        b[0] = type;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        TransportError error;
    };
    using E = TransportError;
    for (const Case& c : {
             Case{"short header", Bytes(header.begin(), header.begin() + 12), E::ShortHeader},
             Case{"no messages", with({}), E::NoMessages},
             Case{"channel out of range", with({0x09, 1, 0, 1, 0xAA}), E::MalformedGroup},
             Case{"count 0", with({0x00, 0}), E::MalformedGroup},
             Case{"length past the end", with({0x00, 1, 0, 5, 0xAA}), E::MalformedGroup},
             Case{"bad id marker", with({0x00, 1, 2, 1, 0xAA}), E::MalformedGroup},
             Case{"second message missing", with({0x00, 2, 0, 1, 0xAA}), E::MalformedGroup},
             Case{"compressed messages", with({0x00, 1, 0, 1, 0xAA}, 2), E::CompressedPacket},
             Case{"compressed fragment", with({0x00, 0, 1, 0, 2, 0, 1, 0xAA}, 3), E::CompressedPacket},
             Case{"unknown type", with({}, 9), E::UnknownPacketType},
             Case{"body after acks", with({0x00}, 4), E::AcksOnlyWithBody},
             Case{"fragment index past count", with({0x01, 0, 1, 2, 2, 1, 0xAA}, 1), E::InvalidFragment},
             Case{"fragment count over the bound", with({0x01, 0, 1, 0, 0x7F, 0xFF, 0, 1, 0xAA}, 1),
                  E::InvalidFragment},
             Case{"fragment compression byte set", with({0x01, 0, 1, 0, 2, 1, 1, 0xAA}, 1),
                  E::CompressedFragment},
             Case{"fragment runs past", with({0x01, 0, 1, 1, 2, 9, 0xAA}, 1), E::FragmentPastEnd},
         }) {
        EXPECT_EQ(read_transport_packet(c.bytes, {3, 16}).error(), c.error) << c.what;
        Transport t = reliable_pair_side();
        EXPECT_FALSE(t.receive_packet(Instant(0), c.bytes)) << c.what;
        for (std::uint16_t ch = 0; ch < 3; ++ch) EXPECT_FALSE(t.receive(ch)) << c.what;
        // Nothing of a dropped packet is acknowledged either.
        EXPECT_TRUE(t.build_packets(Instant(0), 0).empty()) << c.what;
    }
}

TEST(TransportAcks, NewestIdAndBitsOldestInTheMostSignificantBit) {
    Transport sender = reliable_pair_side();
    Transport receiver = reliable_pair_side();
    std::vector<Bytes> sent;
    for (int i = 0; i < 34; ++i) {
        sender.send(0, message(static_cast<std::uint32_t>(i)));
        auto packets = sender.build_packets(milliseconds(16 * i), static_cast<std::uint32_t>(i));
        ASSERT_EQ(packets.size(), 1u);
        sent.push_back(packets[0]);
    }
    // Packets 1, 2 and 33 arrive, in that order reversed; 33 is the newest.
    for (int id : {33, 2, 1})
        ASSERT_TRUE(receiver.receive_packet(Instant(0), sent[static_cast<std::size_t>(id)]));
    auto reply = receiver.build_packets(Instant(0), 7);
    ASSERT_EQ(reply.size(), 1u);
    const TransportHeader h = read_transport_packet(reply[0], {3, 16}).value().header;
    EXPECT_EQ(h.type, TransportPacketType::AcksOnly);
    EXPECT_EQ(h.last_received, 33);
    // Bit k stands for id 32 − k: id 1 is the oldest (bit 31), id 2 bit 30.
    EXPECT_EQ(h.ack_bits, (1u << 31) | (1u << 30));
    EXPECT_EQ(h.tick, 7u);
    // Each packet was built at the tick of its id; the late ones do not take the peer's tick back.
    EXPECT_EQ(receiver.peer_tick(), 33u);

    Transport fresh = reliable_pair_side();
    fresh.send(0, message(1));
    EXPECT_EQ(
        read_transport_packet(fresh.build_packets(Instant(0), 0)[0], {3, 16}).value().header.last_received,
        no_packet_received);
}

TEST(TransportReliable, ResendWaitsForOneAndAHalfRoundTripsAndStopsOnAck) {
    Transport a = reliable_pair_side();
    Transport b = reliable_pair_side();
    ASSERT_TRUE(a.send(1, message(1)));
    ASSERT_EQ(a.build_packets(Instant(0), 0).size(), 1u);
    // Round-trip time starts at 100 ms, so nothing is resent until more than 150 ms have passed.
    EXPECT_TRUE(a.build_packets(milliseconds(150), 0).empty());
    auto resent = a.build_packets(milliseconds(151), 0);
    ASSERT_EQ(resent.size(), 1u);
    ASSERT_TRUE(b.receive_packet(milliseconds(160), resent[0]));
    for (const Bytes& p : b.build_packets(milliseconds(170), 0)) a.receive_packet(milliseconds(171), p);
    EXPECT_EQ(a.unacked(1), 0u);
    EXPECT_EQ(a.rtt(), milliseconds(20));
    EXPECT_TRUE(a.build_packets(milliseconds(1000), 0).empty());
}

TEST(TransportFragments, FiveThousandBytesReassembleFromReversedFragments) {
    Transport a = reliable_pair_side();
    Transport b = reliable_pair_side();
    Bytes big(5000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    ASSERT_TRUE(a.send(1, big));
    ASSERT_TRUE(a.send(1, message(2)));
    auto packets = a.build_packets(Instant(0), 0);
    ASSERT_EQ(packets.size(), 5u);  // 4 fragments of at most 1162 bytes + the small message
    for (const Bytes& p : packets) EXPECT_LE(p.size(), 1200u);
    std::reverse(packets.begin(), packets.end());
    for (const Bytes& p : packets) ASSERT_TRUE(b.receive_packet(Instant(0), p));
    EXPECT_EQ(b.receive(1).value(), big);
    EXPECT_EQ(b.receive(1).value(), message(2));
    EXPECT_FALSE(b.receive(1));
    // Each fragment is acknowledged on its own.
    for (const Bytes& p : b.build_packets(milliseconds(10), 0)) a.receive_packet(milliseconds(10), p);
    EXPECT_EQ(a.unacked(1), 0u);
}

TEST(TransportSequenced, OlderMessagesThanTheNewestAreDropped) {
    Transport a = reliable_pair_side();
    Transport b = reliable_pair_side();
    std::vector<Bytes> packets;
    for (std::uint32_t i = 0; i < 3; ++i) {
        a.send(2, message(i));
        packets.push_back(a.build_packets(Instant(0), 0).at(0));
    }
    b.receive_packet(Instant(0), packets[0]);
    b.receive_packet(Instant(0), packets[2]);
    b.receive_packet(Instant(0), packets[1]);
    EXPECT_EQ(b.receive(2).value(), message(0));
    EXPECT_EQ(b.receive(2).value(), message(2));
    EXPECT_FALSE(b.receive(2));
}

TEST(TransportReliable, EveryMessageExactlyOnceInOrderOverALossyDuplicatingJitteryLink) {
    auto network = MemoryNetwork::create({milliseconds(20), milliseconds(250), 0.25, 0.25, 42});
    auto sock_a = network->bind(SocketAddress::v4(127, 0, 0, 1, 1)).value();
    auto sock_b = network->bind(SocketAddress::v4(127, 0, 0, 1, 2)).value();
    Transport a = reliable_pair_side();
    Transport b = reliable_pair_side();
    constexpr std::uint32_t count = 600;
    std::vector<Bytes> got;
    std::uint32_t queued = 0;
    for (Instant now{0}; now < std::chrono::seconds(60) && got.size() < count; now += milliseconds(16)) {
        // Mixed sizes, some fragmented, queued a few per frame.
        for (int k = 0; k < 3 && queued < count; ++k, ++queued)
            ASSERT_TRUE(a.send(1, message(queued, queued % 50 == 0 ? 3000 : 8 + queued % 40)));
        for (const Bytes& p : a.build_packets(now, 0)) sock_a->send(now, sock_b->local_address(), p);
        for (const Bytes& p : b.build_packets(now, 0)) sock_b->send(now, sock_a->local_address(), p);
        while (auto d = sock_b->receive(now)) b.receive_packet(now, d->data);
        while (auto d = sock_a->receive(now)) a.receive_packet(now, d->data);
        while (auto m = b.receive(1)) got.push_back(std::move(*m));
    }
    ASSERT_EQ(got.size(), count);
    for (std::uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(got[i], message(i, i % 50 == 0 ? 3000 : 8 + i % 40)) << i;
}

TEST(TransportFragments, AReliableFragmentWithoutRoomIsRefusedUnacknowledgedAndLateCopiesTakeNoRoom) {
    TransportConfig small;
    small.max_reassemblies = 2;
    Transport a({{ChannelMode::OrderedReliable}});
    Transport b({{ChannelMode::OrderedReliable}}, small);
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(a.send(0, message(i, 2000)));
    const auto packets = a.build_packets(Instant(0), 0);  // two fragments per message, in message order
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_TRUE(b.receive_packet(Instant(0), packets[2]));   // message 1, first half
    EXPECT_TRUE(b.receive_packet(Instant(0), packets[4]));   // message 2, first half
    EXPECT_FALSE(b.receive_packet(Instant(0), packets[0]));  // message 0: no room, refused whole
    EXPECT_TRUE(b.receive_packet(Instant(0), packets[3]));   // message 1 complete, waits for 0
    EXPECT_TRUE(b.receive_packet(Instant(0), packets[2]));   // a late copy of a completed message's part
    EXPECT_TRUE(b.receive_packet(Instant(0), packets[0]));   // room again
    EXPECT_TRUE(b.receive_packet(Instant(0), packets[1]));
    EXPECT_TRUE(b.receive_packet(Instant(0), packets[5]));
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(b.receive(0), message(i, 2000)) << i;
    // Every packet that got in is acknowledged, the refused one through its later copy.
    for (const Bytes& p : b.build_packets(milliseconds(1), 0)) a.receive_packet(milliseconds(2), p);
    EXPECT_EQ(a.unacked(0), 0u);
}

namespace {

// Two transports over a link the test controls: each frame both sides pass, A's packets go through a
// filter, and B's reader may stay away so that its queues fill.
struct Pair {
    Transport a{{{ChannelMode::OrderedReliable}}};
    Transport b{{{ChannelMode::OrderedReliable}}};
    Instant now{0};
    std::vector<Bytes> read;

    template <typename Filter>
    void frame(Filter&& pass_to_b, bool b_reads) {
        now += milliseconds(16);
        for (const Bytes& p : a.build_packets(now, 0))
            if (pass_to_b(p)) b.receive_packet(now, p);
        for (const Bytes& p : b.build_packets(now, 0)) a.receive_packet(now, p);
        if (!b_reads) return;
        while (auto m = b.receive(0)) read.push_back(std::move(*m));
    }
};

// Whether a packet carries the first fragment of a message: that one fills its packet alone.
bool carries_first_fragment(const Bytes& packet, std::uint16_t id) {
    auto p = read_transport_packet(packet, {1, 1024});
    return p && p->fragment && p->fragment->message_id == id && p->fragment->index == 0;
}

Bytes numbered(std::uint32_t n) { return message(n, n == 0 ? 3000 : 8); }

}  // namespace

TEST(TransportWindow, AStuckMessageHoldsTheWindowAndNothingAcknowledgedIsLost) {
    // A full window of 4096 ordered messages whose first one (in fragments) is lost again and again until
    // all others are acknowledged. The reader either keeps reading or stays away until the end (then the 4096
    // held messages fill its queue in the very frame the gap closes).
    struct Case {
        const char* what;
        bool b_reads;
    };
    for (const Case& c :
         {Case{"reader keeps reading", true}, Case{"reader away until the gap closes", false}}) {
        Pair s;
        for (std::uint32_t i = 0; i < 4096; ++i) ASSERT_TRUE(s.a.send(0, numbered(i))) << c.what << " " << i;
        const auto drop_first = [](const Bytes& p) { return !carries_first_fragment(p, 0); };
        for (int f = 0; f < 400 && s.a.unacked(0) > 1; ++f) s.frame(drop_first, c.b_reads);
        EXPECT_EQ(s.a.unacked(0), 1u) << c.what;
        // Id 4096 is a whole window ahead of the stuck id 0: the receiver could not keep it.
        EXPECT_FALSE(s.a.send(0, numbered(4096))) << c.what;

        bool sent_last = false;
        const auto all = [](const Bytes&) { return true; };
        for (int f = 0; f < 400 && (!sent_last || s.a.unacked(0) > 0); ++f) {
            if (!sent_last) sent_last = s.a.send(0, numbered(4096));
            s.frame(all, c.b_reads || f > 100);
        }
        ASSERT_TRUE(sent_last) << c.what;
        for (int f = 0; f < 20; ++f) s.frame(all, true);
        EXPECT_EQ(s.a.unacked(0), 0u) << c.what;
        ASSERT_EQ(s.read.size(), 4097u) << c.what;
        for (std::uint32_t i = 0; i < 4097; ++i) ASSERT_EQ(s.read[i], numbered(i)) << c.what << " " << i;
    }
}

TEST(TransportBackPressure, AFullUnorderedQueueRefusesPacketsUnacknowledgedAndLosesNothing) {
    TransportConfig small;
    small.max_received_messages = 4;
    Transport a({{ChannelMode::UnorderedReliable}});
    Transport b({{ChannelMode::UnorderedReliable}}, small);
    for (std::uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(a.send(0, message(i, 500)));  // two per packet
    Instant now{0};
    std::vector<Bytes> read;
    const auto frame = [&](bool b_reads) {
        now += milliseconds(16);
        for (const Bytes& p : a.build_packets(now, 0)) b.receive_packet(now, p);
        for (const Bytes& p : b.build_packets(now, 0)) a.receive_packet(now, p);
        while (b_reads)
            if (auto m = b.receive(0)) {
                read.push_back(std::move(*m));
            } else {
                break;
            }
    };
    for (int f = 0; f < 100; ++f) frame(false);
    EXPECT_GT(b.stats().refused, 0u);
    // What the queue could not take stays with the sender.
    EXPECT_EQ(a.unacked(0), 6u);
    for (int f = 0; f < 100 && a.unacked(0) > 0; ++f) frame(true);
    EXPECT_EQ(a.unacked(0), 0u);
    std::vector<Bytes> sent;
    for (std::uint32_t i = 0; i < 10; ++i) sent.push_back(message(i, 500));
    EXPECT_THAT(read, testing::UnorderedElementsAreArray(sent));
}

TEST(TransportPacing, APassKeepsToItsBudgetAndWhatItLeftOutLeadsTheNext) {
    TransportConfig config;
    config.max_packets_per_pass = 4;
    Transport a({{ChannelMode::OrderedReliable}, {ChannelMode::UnorderedUnreliable}}, config);
    Transport b({{ChannelMode::OrderedReliable}, {ChannelMode::UnorderedUnreliable}}, config);
    // Ten messages that each fill most of a packet.
    for (std::uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(a.send(0, message(i, 1000)));
    const auto first = a.build_packets(Instant(0), 0);
    EXPECT_EQ(first.size(), 4u);
    // A younger message on another channel waits behind the four left out, which have waited longer.
    ASSERT_TRUE(a.send(1, message(99, 1000)));
    std::vector<Bytes> later;
    for (Instant now = milliseconds(16); later.size() < 7; now += milliseconds(16))
        for (Bytes& p : a.build_packets(now, 0)) later.push_back(std::move(p));
    for (const Bytes& p : first) b.receive_packet(Instant(0), p);
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(b.receive_packet(Instant(0), later[i]));
        EXPECT_FALSE(b.receive(1)) << "the younger message went ahead of message " << i + 4;
    }
    ASSERT_TRUE(b.receive_packet(Instant(0), later[6]));
    EXPECT_EQ(b.receive(1), message(99, 1000));
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(b.receive(0), message(i, 1000)) << i;
}

TEST(TransportPacing, APacketSentForItsAcknowledgementsCarriesWhatWaitsWhenTokensRunOut) {
    Transport a = reliable_pair_side();
    Transport b = reliable_pair_side();
    const Instant now{milliseconds(1000)};
    // One pass of large messages spends every pacing token.
    for (std::uint32_t n = 0; n < 40; ++n) ASSERT_TRUE(a.send(1, message(n, 1100)));
    ASSERT_EQ(a.build_packets(now, 0).size(), 32u);
    // The peer's packet must be acknowledged at once; a small message waits.
    ASSERT_TRUE(b.send(0, message(99)));
    for (const Bytes& p : b.build_packets(now, 0)) ASSERT_TRUE(a.receive_packet(now, p));
    ASSERT_TRUE(a.send(2, message(7)));
    const auto packets = a.build_packets(now, 0);
    ASSERT_EQ(packets.size(), 1u);
    const auto packet = read_transport_packet(packets[0], {3, 16});
    ASSERT_TRUE(packet);
    EXPECT_NE(packet->header.type, TransportPacketType::AcksOnly);
}

TEST(TransportPacing, AcknowledgingAChattyPeerLeavesNoDebtThatOutlastsIt) {
    Transport a = reliable_pair_side();
    Transport b = reliable_pair_side();
    // A stall stretches a's round-trip estimate to a minute, so its tokens come back slowly.
    ASSERT_TRUE(a.send(1, message(0)));
    for (const Bytes& p : a.build_packets(Instant(0), 0)) ASSERT_TRUE(b.receive_packet(Instant(0), p));
    Instant now{std::chrono::seconds(60)};
    for (const Bytes& p : b.build_packets(now, 0)) ASSERT_TRUE(a.receive_packet(now, p));
    ASSERT_GE(a.rtt(), std::chrono::seconds(59));
    // A pass spends a's tokens; for 200 frames b sends every frame, and a answers every one of them while
    // what it sends is lost.
    for (std::uint32_t n = 1; n <= 400; ++n) ASSERT_TRUE(a.send(1, message(n, 1100)));
    ASSERT_GE(a.build_packets(now, 0).size(), 30u);
    for (std::uint32_t f = 0; f < 200; ++f) {
        now += milliseconds(16);
        ASSERT_TRUE(b.send(1, message(f)));
        for (const Bytes& p : b.build_packets(now, 0)) ASSERT_TRUE(a.receive_packet(now, p));
        ASSERT_EQ(a.build_packets(now, 0).size(), 1u) << "a acknowledges frame " << f;
    }
    // b falls silent. Refilled at a minute's pace, one packet's token takes a few seconds; a debt of one
    // token per answer would keep a quiet for minutes.
    int frames = 0;
    for (; frames < 1000; ++frames) {
        now += milliseconds(16);
        if (!a.build_packets(now, 0).empty()) break;
    }
    EXPECT_LT(frames, 1000) << "a sent nothing for 16 s after its peer fell silent";
}

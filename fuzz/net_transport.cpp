// Model checker for the transport: two transports with a window of 8 talk over a link the input schedules
// (sends, passes, deliveries, drops, duplicates, reorders, clock steps). The oracle: an ordered reliable
// channel always delivers a prefix of what was sent, an unordered one each message at most once, and after a
// clean flush both have delivered everything. The whole input is also fed to a third transport as a packet.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <vector>

#include "engine/net/transport.hpp"

using namespace engine::net;
using std::chrono::milliseconds;

namespace {

constexpr std::uint16_t ordered = 0;
constexpr std::uint16_t unordered = 1;
constexpr std::uint16_t unreliable = 2;

[[noreturn]] void fail(const char* what, std::uint32_t detail) {
    std::fprintf(stderr, "transport model violated: %s (%u)\n", what, detail);
    std::abort();
}

std::vector<ChannelSettings> channels() {
    return {{ChannelMode::OrderedReliable, Duration(0), 1.5f, Duration(0), 1.0f},
            {ChannelMode::UnorderedReliable, milliseconds(30), 1.5f, Duration(0), 2.0f},
            {ChannelMode::UnorderedUnreliable}};
}

TransportConfig small_config() {
    TransportConfig config;
    config.packet_size_limit = 100;  // fragments from 63 bytes on
    config.max_unacked_messages = 8;
    config.max_received_messages = 8;
    config.max_reassemblies = 2;
    config.max_message_bytes = 400;
    config.max_packets_per_pass = 6;
    return config;
}

// A message names its channel and number in its first bytes; the rest follows from them.
Bytes make_message(std::uint16_t channel, std::uint32_t number, std::size_t size) {
    Bytes b(std::max<std::size_t>(size, 5));
    b[0] = static_cast<std::uint8_t>(channel);
    for (int i = 0; i < 4; ++i)
        b[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * i));
    for (std::size_t i = 5; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(number * 131 + i * 7);
    return b;
}

struct Side {
    Transport transport{channels(), small_config()};
    // What this side sent and what it has read of the peer's messages.
    std::vector<Bytes> sent[2];
    std::size_t ordered_read = 0;
    std::set<std::uint32_t> unordered_read;
    std::deque<Bytes> wire;  // datagrams on their way to the peer
    std::uint32_t tick = 0;
};

// Reads everything the receiver holds for the game and checks it against what the sender sent.
void read_all(Side& receiver, const Side& sender) {
    while (auto m = receiver.transport.receive(ordered)) {
        if (receiver.ordered_read >= sender.sent[ordered].size() ||
            *m != sender.sent[ordered][receiver.ordered_read])
            fail("ordered channel delivered something else than the next message sent",
                 static_cast<std::uint32_t>(receiver.ordered_read));
        ++receiver.ordered_read;
    }
    while (auto m = receiver.transport.receive(unordered)) {
        if (m->size() < 5) fail("unordered message too short", 0);
        const std::uint32_t n =
            static_cast<std::uint32_t>((*m)[1] | (*m)[2] << 8 | (*m)[3] << 16 | (*m)[4] << 24);
        if (n >= sender.sent[unordered].size() || *m != sender.sent[unordered][n])
            fail("unordered channel delivered a message never sent", n);
        if (!receiver.unordered_read.insert(n).second) fail("unordered channel delivered a message twice", n);
    }
    while (receiver.transport.receive(unreliable)) {
    }
}

// Returns how many packets the pass built.
std::size_t pass(Side& side, Instant now) {
    std::vector<Bytes> packets = side.transport.build_packets(now, ++side.tick);
    for (Bytes& p : packets) {
        if (p.size() > small_config().packet_size_limit) fail("packet over the size limit", 0);
        side.wire.push_back(std::move(p));
    }
    return packets.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        Transport scratch(channels(), small_config());
        (void)read_transport_packet(ByteSpan(data, size), {3, 64});
        scratch.receive_packet(Instant(0), ByteSpan(data, size));
        for (std::uint16_t c = 0; c < 3; ++c)
            while (scratch.receive(c)) {
            }
    }

    Side sides[2];
    Instant now{0};
    std::uint32_t numbers = 0;
    for (std::size_t at = 0; at < size; ++at) {
        const std::uint8_t b = data[at];
        const int op = b & 7;
        Side& self = sides[(b >> 3) & 1];
        Side& peer = sides[((b >> 3) & 1) ^ 1];
        const unsigned arg = b >> 4;
        switch (op) {
            case 0: {  // send
                const std::uint16_t channel = (arg & 1) ? unordered : ordered;
                Bytes m = make_message(channel, static_cast<std::uint32_t>(self.sent[channel].size()),
                                       1 + (arg >> 1) * 23);
                if (self.transport.send(channel, m)) self.sent[channel].push_back(std::move(m));
                if (arg == 15) self.transport.send(unreliable, make_message(unreliable, numbers++, 9));
                break;
            }
            case 1:
                pass(self, now);
                break;
            case 2:  // deliver one datagram, any of those in flight
            case 3:  // lose one
            case 4:  // duplicate one
                if (!self.wire.empty()) {
                    const auto it = self.wire.begin() + static_cast<std::ptrdiff_t>(arg % self.wire.size());
                    if (op == 4) {
                        self.wire.push_back(*it);
                    } else {
                        const Bytes d = std::move(*it);
                        self.wire.erase(it);
                        if (op == 2) peer.transport.receive_packet(now, d);
                    }
                }
                break;
            case 5:
                now += milliseconds(1 + arg * arg * 8);
                break;
            case 6:  // deliver everything in flight, in order
                while (!self.wire.empty()) {
                    peer.transport.receive_packet(now, self.wire.front());
                    self.wire.pop_front();
                }
                break;
            case 7:
                read_all(peer, self);
                break;
        }
    }

    // A clean flush: every datagram arrives, time moves on, both sides pass and read. While neither side
    // has anything to send, the step doubles up to the long one: waiting out a resend delay in short
    // steps would only repeat empty passes.
    milliseconds step(50);
    for (int round = 0; round < 4000; ++round) {
        for (int s = 0; s < 2; ++s) {
            Side& self = sides[s];
            Side& peer = sides[s ^ 1];
            while (!self.wire.empty()) {
                peer.transport.receive_packet(now, self.wire.front());
                self.wire.pop_front();
            }
            read_all(peer, self);
        }
        bool settled = true;
        for (const Side& s : sides)
            settled = settled && s.transport.unacked(ordered) == 0 && s.transport.unacked(unordered) == 0;
        if (settled) break;
        // Long steps later on: clock steps of the input may have stretched the round-trip estimate.
        now += round < 400 ? step : milliseconds(2000);
        std::size_t built = 0;
        for (Side& s : sides) built += pass(s, now);
        step = built == 0 ? std::min(step * 2, milliseconds(2000)) : milliseconds(50);
    }
    for (int s = 0; s < 2; ++s) {
        const Side& self = sides[s];
        const Side& peer = sides[s ^ 1];
        if (self.transport.unacked(ordered) != 0 || self.transport.unacked(unordered) != 0)
            fail("messages still unacknowledged after a clean flush", static_cast<std::uint32_t>(s));
        if (peer.ordered_read != self.sent[ordered].size())
            fail("ordered messages missing after a clean flush",
                 static_cast<std::uint32_t>(peer.ordered_read));
        if (peer.unordered_read.size() != self.sent[unordered].size())
            fail("unordered messages missing after a clean flush",
                 static_cast<std::uint32_t>(peer.unordered_read.size()));
    }
    return 0;
}

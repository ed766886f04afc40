// The soak's frame loop: send by the load, pass, move datagrams through the memory network, read and check.
#include "transport_soak.hpp"

#include <algorithm>
#include <cstdio>

namespace engine::net::soak {
namespace {

// Runs two transports against each other in one loop on a simulated clock, so a long run does not
// have to wait in real time. Each pass checks the stop conditions, queues messages on both sides,
// sends what both transports build, then receives and checks on both sides. No sent message is
// stored for the check, because the expected one is made again from its number. The wall clock
// only bounds the run and gives the reported time. However the loop ends, counts and statistics
// are gathered for describe() to print.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

// Message n of a side: its size and bytes follow from the seed, the side and n alone.
Bytes make_message(const SoakSettings& s, int side, std::uint64_t n) {
    const std::uint64_t key =
        mix(s.link.seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(side) * 7919 + n);
    // Both bounds are included, so max_size must not be below min_size. With 1 and 64 the
    // remainder is 0 to 63 and the size 1 to 64.
    const std::size_t size = s.min_size + static_cast<std::size_t>(key % (s.max_size - s.min_size + 1));
    Bytes b(size);
    std::uint64_t x = key;
    for (std::size_t i = 0; i < size; ++i) {
        // Each mixed value serves eight bytes, lowest first, so byte 9 is bits 8 to 15 of the
        // value mixed at i = 8. Shifting keeps the bytes the same whatever the machine's byte
        // order.
        if (i % 8 == 0) x = mix(x + i);
        b[i] = static_cast<std::uint8_t>(x >> (8 * (i % 8)));
    }
    return b;
}

// queued is also the number of the next message to send, and read the number of the next one
// expected from the peer.
struct Side {
    Transport transport;
    std::unique_ptr<MemorySocket> socket;
    std::uint64_t queued = 0;  // messages accepted by send()
    std::uint64_t read = 0;    // messages of the peer read so far
    std::uint64_t refusals = 0;
};

}  // namespace

SoakResult run_soak(const SoakSettings& s) {
    SoakResult result;
    const auto wall_start = std::chrono::steady_clock::now();
    auto network = MemoryNetwork::create(s.link);
    const std::vector<ChannelSettings> channels{
        {ChannelMode::OrderedReliable, Duration(0), 1.5f, Duration(0), 1.0f}};
    Side sides[2] = {
        {Transport(channels, s.transport), network->bind(SocketAddress::v4(10, 0, 0, 1, 1)).value()},
        {Transport(channels, s.transport), network->bind(SocketAddress::v4(10, 0, 0, 2, 1)).value()}};
    const Duration window = std::chrono::seconds(10);
    std::uint64_t window_acknowledged = 0;
    std::uint64_t window_delivered = 0;
    Instant now{0};
    std::uint32_t tick = 0;
    for (;; now += s.frame, ++tick) {
        if (std::chrono::steady_clock::now() - wall_start > s.wall_cap) {
            result.error = "wall-clock cap reached";
            break;
        }
        // A greedy run never ends through this test; it stops at the duration and counts as
        // completed then.
        const bool all_read = !s.greedy && sides[0].read == s.messages && sides[1].read == s.messages;
        if (all_read || now >= s.duration) {
            result.completed = all_read || s.greedy;
            if (!result.completed) result.error = "not every message arrived in time";
            break;
        }
        for (int i = 0; i < 2; ++i) {
            Side& side = sides[i];
            // How many messages the load has asked for by now.
            std::uint64_t want = side.queued;
            if (s.greedy) {
                want = UINT64_MAX;
            } else if (s.per_frame > 0) {
                // want is a running total, not a count for this frame, so messages refused earlier
                // are made up later. At 4 per frame it is 4 at tick 0 and 40 at tick 9.
                want = static_cast<std::uint64_t>(tick + 1) * s.per_frame;
            } else {
                // Taking the total from the elapsed time keeps fractions from being lost each
                // frame: 2000 per second gives totals of 33, 66 and 100 after the first three
                // default frames.
                want = static_cast<std::uint64_t>(s.per_second *
                                                  std::chrono::duration<double>(now + s.frame).count());
            }
            if (s.messages > 0) want = std::min(want, s.messages);
            while (side.queued < want) {
                // On a refusal queued stays as it is, so the same message is offered again next
                // frame and the numbering has no gap. A side counts at most one refusal per frame.
                if (!side.transport.send(0, make_message(s, i, side.queued))) {
                    ++side.refusals;
                    break;
                }
                ++side.queued;
            }
        }
        // Both sides send before either receives, so neither can answer a datagram in the frame
        // that sent it. The index i ^ 1 is the other side.
        for (int i = 0; i < 2; ++i)
            for (const Bytes& p : sides[i].transport.build_packets(now, tick))
                sides[i].socket->send(now, sides[i ^ 1].socket->local_address(), p);
        for (int i = 0; i < 2; ++i) {
            Side& side = sides[i];
            while (auto d = side.socket->receive(now)) side.transport.receive_packet(now, d->data);
            while (auto m = side.transport.receive(0)) {
                // The number comes from the reader's own count, so a message 5 delivered twice is
                // compared with message 6 the second time.
                if (*m != make_message(s, i ^ 1, side.read)) {
                    result.error = "side " + std::to_string(i) + " got something else as message " +
                                   std::to_string(side.read);
                    // This leaves only the loop over messages; the check of result.error further
                    // down ends the run.
                    break;
                }
                ++side.read;
                // Only side 1 is counted, to match the acknowledged bytes of side 0, which sent
                // these messages.
                if (i == 1) window_delivered += m->size();
            }
        }
        if (!result.error.empty()) break;
        // The integer division changes when the next frame crosses a multiple of ten seconds. With
        // the default frame the first window closes at tick 599, since 600 frames come to just
        // over 10 s.
        if (s.greedy && (now + s.frame).count() / window.count() != now.count() / window.count()) {
            const std::uint64_t acknowledged = sides[0].transport.stats().acknowledged_bytes;
            // acknowledged_bytes is used as a running total, so the window's share is the
            // difference from the total at the last window's end.
            result.goodput_windows.push_back(acknowledged - window_acknowledged);
            result.delivered_windows.push_back(window_delivered);
            window_acknowledged = acknowledged;
            window_delivered = 0;
        }
        // The peak is the highest of samples taken at every 60th tick, for both sides together.
        if (tick % 60 == 0)
            result.peak_held_bytes = std::max(
                result.peak_held_bytes, sides[0].transport.held_bytes() + sides[1].transport.held_bytes());
    }
    result.simulated = now;
    result.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    result.datagrams = network->datagrams_sent();
    for (int i = 0; i < 2; ++i) {
        result.delivered[i] = sides[i].read;
        result.refusals[i] = sides[i].refusals;
        result.stats[i] = sides[i].transport.stats();
        result.rtt[i] = sides[i].transport.rtt();
    }
    return result;
}

std::string describe(const SoakResult& r) {
    // snprintf cuts a longer line to the buffer and still ends it with a null.
    char line[512];
    const auto ms = [](Duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::snprintf(
        line, sizeof line,
        "delivered %llu / %llu in %.1f s simulated (%.2f s wall); datagrams %llu (new data %llu + %llu, "
        "resent %llu + %llu, acks only %llu + %llu, refused %llu + %llu); rtt %.0f / %.0f ms; "
        "refusals %llu / %llu; peak held %.1f KiB",
        static_cast<unsigned long long>(r.delivered[0]), static_cast<unsigned long long>(r.delivered[1]),
        std::chrono::duration<double>(r.simulated).count(), r.wall_seconds,
        static_cast<unsigned long long>(r.datagrams),
        static_cast<unsigned long long>(r.stats[0].packets_with_new_data),
        static_cast<unsigned long long>(r.stats[1].packets_with_new_data),
        static_cast<unsigned long long>(r.stats[0].packets_resent),
        static_cast<unsigned long long>(r.stats[1].packets_resent),
        static_cast<unsigned long long>(r.stats[0].acks_only),
        static_cast<unsigned long long>(r.stats[1].acks_only),
        static_cast<unsigned long long>(r.stats[0].refused),
        static_cast<unsigned long long>(r.stats[1].refused), ms(r.rtt[0]), ms(r.rtt[1]),
        static_cast<unsigned long long>(r.refusals[0]), static_cast<unsigned long long>(r.refusals[1]),
        static_cast<double>(r.peak_held_bytes) / 1024.0);
    return line;
}

}  // namespace engine::net::soak

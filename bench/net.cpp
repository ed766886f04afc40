// Networking layer costs: sealing and opening a full payload packet next to the bare AEAD calls on the
// same bytes (the "ratio" counter, target within 1.2), transport pack/unpack of a full packet,
// fragmenting and reassembling 64 KB, one transport pass over 64 and over 4096 waiting messages (cost per
// packet built), and the small-message soak in simulated time.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "engine/net/netcode.hpp"
#include "engine/net/transport.hpp"
#include "transport_soak.hpp"

using namespace engine::net;

namespace {

netcode::Key bench_key() {
    netcode::Key k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return k;
}

constexpr std::uint64_t protocol_id = 0x5155494C4C4D0001ULL;

void BM_SealOpenPayload(benchmark::State& state) {
    crypto_ready();
    const netcode::Key key = bench_key();
    const Bytes payload(netcode::max_payload_bytes, 0x5A);
    std::array<std::uint8_t, 1300> packet{};
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        const std::size_t n = netcode::seal_packet_into(packet, netcode::PacketType::Payload, sequence++,
                                                        payload, key, protocol_id);
        auto opened = netcode::open_packet(ByteSpan(packet.data(), n), key, protocol_id);
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_SealOpenPayload);

void BM_SealOpenBareLibsodium(benchmark::State& state) {
    crypto_ready();
    const netcode::Key key = bench_key();
    const Bytes payload(netcode::max_payload_bytes, 0x5A);
    std::array<std::uint8_t, 1300> sealed{};
    std::array<std::uint8_t, 1300> opened{};
    const auto ad = netcode::packet_associated_data(protocol_id, 0x15);
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        const auto nonce = netcode::packet_nonce(sequence++);
        unsigned long long n = 0, m = 0;
        crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), &n, payload.data(), payload.size(),
                                                  ad.data(), ad.size(), nullptr, nonce.data(), key.data());
        const int ok = crypto_aead_chacha20poly1305_ietf_decrypt(
            opened.data(), &m, nullptr, sealed.data(), n, ad.data(), ad.size(), nonce.data(), key.data());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_SealOpenBareLibsodium);

// Both in the same loop, interleaved in batches, so that the ratio sees the same machine state.
void BM_SealOpenRatioToBare(benchmark::State& state) {
    crypto_ready();
    const netcode::Key key = bench_key();
    const Bytes payload(netcode::max_payload_bytes, 0x5A);
    std::array<std::uint8_t, 1300> packet{}, sealed{}, opened{};
    const auto ad = netcode::packet_associated_data(protocol_id, 0x25);
    using clock = std::chrono::steady_clock;
    clock::duration ours{}, bare{};
    std::uint64_t sequence = 256;
    for (auto _ : state) {
        auto t0 = clock::now();
        for (int i = 0; i < 32; ++i) {
            const std::size_t n = netcode::seal_packet_into(packet, netcode::PacketType::Payload, sequence,
                                                            payload, key, protocol_id);
            auto o = netcode::open_packet(ByteSpan(packet.data(), n), key, protocol_id);
            benchmark::DoNotOptimize(o);
        }
        auto t1 = clock::now();
        for (int i = 0; i < 32; ++i) {
            const auto nonce = netcode::packet_nonce(sequence);
            unsigned long long n = 0, m = 0;
            crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), &n, payload.data(), payload.size(),
                                                      ad.data(), ad.size(), nullptr, nonce.data(),
                                                      key.data());
            const int ok = crypto_aead_chacha20poly1305_ietf_decrypt(
                opened.data(), &m, nullptr, sealed.data(), n, ad.data(), ad.size(), nonce.data(), key.data());
            benchmark::DoNotOptimize(ok);
        }
        auto t2 = clock::now();
        ours += t1 - t0;
        bare += t2 - t1;
        ++sequence;
    }
    state.counters["ratio"] = static_cast<double>(ours.count()) / static_cast<double>(bare.count());
}
BENCHMARK(BM_SealOpenRatioToBare);

std::vector<ChannelSettings> bench_channels() {
    return {{ChannelMode::UnorderedUnreliable},
            {ChannelMode::OrderedReliable, Duration(0), 1.5f, Duration(0), 1.0f}};
}

void BM_TransportPackUnpackFullPacket(benchmark::State& state) {
    Transport sender(bench_channels());
    Transport receiver(bench_channels());
    Instant now{0};
    std::size_t bytes = 0;
    for (auto _ : state) {
        // 36 messages of 30 bytes fill one packet of the 1200-byte limit.
        for (int i = 0; i < 36; ++i) sender.send(0, Bytes(30, static_cast<std::uint8_t>(i)));
        const auto packets = sender.build_packets(now, 1);
        for (const Bytes& p : packets) {
            receiver.receive_packet(now, p);
            bytes += p.size();
        }
        while (auto m = receiver.receive(0)) benchmark::DoNotOptimize(m);
        now += std::chrono::milliseconds(16);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_TransportPackUnpackFullPacket);

void BM_Fragment64KiB(benchmark::State& state) {
    Transport sender(bench_channels());
    Transport receiver(bench_channels());
    const Bytes big(64 * 1024, 0x33);
    Instant now{0};
    for (auto _ : state) {
        sender.send(1, big);
        // A pass builds at most 32 packets, so the 57 fragments take two; each answer acknowledges all.
        std::optional<Bytes> m;
        while (!m) {
            now += std::chrono::milliseconds(16);
            for (const Bytes& p : sender.build_packets(now, 1)) receiver.receive_packet(now, p);
            for (const Bytes& p : receiver.build_packets(now, 1)) sender.receive_packet(now, p);
            m = receiver.receive(1);
        }
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.size()));
}
BENCHMARK(BM_Fragment64KiB);

// One pass of a sender whose window holds state.range(0) messages of 1 B to 8 KiB, in steady state:
// between passes (untimed) the peer receives and acknowledges what came, and the sender tops its window
// back up, so every pass finds as many waiting and builds its full budget of packets. The time per packet
// built should not depend on how many messages wait.
void BM_TransportPassOverWaitingMessages(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto waiting = static_cast<std::size_t>(state.range(0));
    Transport sender(bench_channels());
    Transport receiver(bench_channels());
    std::uint64_t x = 12345;
    const auto top_up = [&] {
        while (sender.unacked(1) < waiting) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            if (!sender.send(1, Bytes(1 + (x >> 33) % 8192, static_cast<std::uint8_t>(x >> 56)))) break;
        }
    };
    // The peer answers half a pass later; the next pass comes a whole pass after this one.
    Instant now{0};
    const auto deliver = [&](const std::vector<Bytes>& built) {
        now += std::chrono::milliseconds(8);
        for (const Bytes& p : built) receiver.receive_packet(now, p);
        while (receiver.receive(1)) {
        }
        for (const Bytes& p : receiver.build_packets(now, 1)) sender.receive_packet(now, p);
        now += std::chrono::milliseconds(8);
        top_up();
    };
    // Until the round-trip estimate has settled and pacing allows the full budget every pass.
    top_up();
    for (int i = 0; i < 32; ++i) deliver(sender.build_packets(now, 1));
    std::size_t packets = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto built = sender.build_packets(now, 1);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        packets += built.size();
        deliver(built);
    }
    state.counters["packets_per_pass"] =
        static_cast<double>(packets) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_packet"] = benchmark::Counter(
        static_cast<double>(packets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TransportPassOverWaitingMessages)
    ->Arg(64)
    ->Arg(4096)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The small-message soak over the bad link: 100,000 messages of 1-64 B each way at 2,000 per second, with
// 250 ms latency, 100 ms jitter, 25 % loss and 25 % duplication, in simulated time.
void BM_TransportSoakSmallMessages(benchmark::State& state) {
    for (auto _ : state) {
        soak::SoakSettings s;
        s.link = {std::chrono::milliseconds(250), std::chrono::milliseconds(100), 0.25, 0.25, 1};
        s.messages = 100'000;
        s.per_second = 2000;
        const soak::SoakResult r = soak::run_soak(s);
        if (!r.completed) state.SkipWithError(r.error.c_str());
        state.counters["simulated_s"] = std::chrono::duration<double>(r.simulated).count();
    }
}
BENCHMARK(BM_TransportSoakSmallMessages)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// Networking layer costs: sealing and opening a full payload packet next to the bare AEAD calls on the
// same bytes (the "ratio" counter, target within 1.2), transport pack/unpack of a full packet, and
// fragmenting and reassembling 64 KB.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>

#include "engine/net/netcode.hpp"
#include "engine/net/transport.hpp"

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
        const auto packets = sender.build_packets(now, 1);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            receiver.receive_packet(now, packets[i]);
            // Acknowledge often enough that every fragment is covered (an ack spans 33 packets), so
            // nothing is resent and the sender's window stays empty.
            if (i % 16 == 15 || i + 1 == packets.size())
                for (const Bytes& p : receiver.build_packets(now, 1)) sender.receive_packet(now, p);
        }
        auto m = receiver.receive(1);
        benchmark::DoNotOptimize(m);
        now += std::chrono::milliseconds(16);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.size()));
}
BENCHMARK(BM_Fragment64KiB);

}  // namespace

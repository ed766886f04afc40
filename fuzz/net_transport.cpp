// Fuzzes the transport with packet sequences: the input is split into packets (two length bytes, then
// the packet) and fed to a transport of every channel kind, which sends between packets.
#include <cstddef>
#include <cstdint>

#include "engine/net/transport.hpp"

using namespace engine::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TransportConfig config;
    config.max_message_bytes = 1 << 16;
    Transport t({{ChannelMode::UnorderedUnreliable},
                 {ChannelMode::SequencedUnreliable},
                 {ChannelMode::UnorderedReliable},
                 {ChannelMode::OrderedReliable}},
                config);
    (void)read_transport_packet(ByteSpan(data, size), {4, 64});
    Instant now{0};
    std::size_t at = 0;
    std::uint32_t tick = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        at += 2;
        t.receive_packet(now, ByteSpan(data + at, length));
        at += length;
        now += std::chrono::milliseconds(16);
        if ((tick & 3) == 0) t.send(static_cast<std::uint16_t>(tick % 4), Bytes(1 + tick % 3000, 0xAB));
        for (const Bytes& p : t.build_packets(now, ++tick))
            if (p.size() > 1200) __builtin_trap();
        for (std::uint16_t c = 0; c < 4; ++c)
            while (t.receive(c)) {
            }
    }
    return 0;
}

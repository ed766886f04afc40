// Fuzzes the secure connection's packet readers: raw bytes as a request and as a sealed packet, and
// packets built, sealed, corrupted at a chosen byte and read back.
#include <cstddef>
#include <cstdint>

#include "engine/net/netcode.hpp"

namespace nc = engine::net::netcode;

namespace {

const nc::Key& key() {
    static const nc::Key k = [] {
        nc::Key out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return out;
    }();
    return k;
}

constexpr std::uint64_t protocol_id = 0x5155494C4C4D0001ULL;

void read_body(const nc::OpenedPacket& p) {
    switch (p.type) {
        case nc::PacketType::Denied:
            (void)nc::read_denied(p.body);
            break;
        case nc::PacketType::Challenge:
        case nc::PacketType::Response: {
            auto c = nc::read_challenge(p.body);
            if (c) (void)nc::open_challenge_token(c->token, c->token_sequence, key());
            break;
        }
        case nc::PacketType::KeepAlive:
            (void)nc::read_keep_alive(p.body);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::net::ByteSpan raw(data, size);
    (void)nc::read_request(raw);
    (void)nc::read_denied(raw);
    if (auto opened = nc::open_packet(raw, key(), protocol_id)) read_body(*opened);

    // Build → seal → corrupt → read back: the first bytes choose type, sequence and the flipped byte.
    if (size < 11) return 0;
    const auto type = static_cast<nc::PacketType>(1 + data[0] % 6);
    std::uint64_t sequence = 0;
    for (int i = 0; i < 8; ++i) sequence = (sequence << 8) | data[1 + i];
    const std::uint16_t flip_at = static_cast<std::uint16_t>(data[9] | data[10] << 8);
    const engine::net::ByteSpan body =
        raw.subspan(11, std::min<std::size_t>(size - 11, nc::max_payload_bytes));
    engine::net::Bytes packet = nc::seal_packet(type, sequence, body, key(), protocol_id);
    auto clean = nc::open_packet(packet, key(), protocol_id);
    if (clean && (clean->sequence != sequence || clean->body != engine::net::Bytes(body.begin(), body.end())))
        __builtin_trap();
    packet[flip_at % packet.size()] ^= 0x01;
    if (nc::open_packet(packet, key(), protocol_id)) {
        // Only a flip inside the prefix's unused combinations could leave it readable; none exists.
        __builtin_trap();
    }
    return 0;
}

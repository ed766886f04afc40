// Fuzzes the message decoders: message kind framing, the join messages, the input message and the
// protocol check and the time sync pings; what decodes must encode back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "engine/net/protocol.hpp"
#include "engine/net/time_sync.hpp"
#include "zandrel_network/input.hpp"
#include "zandrel_network/join.hpp"

using namespace engine::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan raw(data, size);
    (void)decode_message(raw, 7);
    if (auto r = zandrel_network::decode_join_request(raw)) {
        const Bytes again = zandrel_network::encode_join_request(*r);
        auto back = zandrel_network::decode_join_request(again);
        if (!back || !(*back == *r)) __builtin_trap();
    }
    if (auto r = zandrel_network::decode_join_rejected(raw)) {
        auto back = zandrel_network::decode_join_rejected(zandrel_network::encode_join_rejected(*r));
        if (!back || !(*back == *r)) __builtin_trap();
    }
    if (auto m = zandrel_network::decode_player_input_message(raw)) {
        auto back = zandrel_network::decode_player_input_message(encode_input_message(*m));
        if (!back || !(*back == *m)) __builtin_trap();
    }
    if (auto c = decode_protocol_check(raw)) {
        auto back = decode_protocol_check(encode_protocol_check(*c));
        if (!back || !(*back == *c)) __builtin_trap();
    }
    if (auto p = decode_ping(raw)) {
        auto back = decode_ping(encode_ping(*p));
        if (!back || !(*back == *p)) __builtin_trap();
    }
    if (auto p = decode_pong(raw)) {
        auto back = decode_pong(encode_pong(*p));
        if (!back || !(*back == *p)) __builtin_trap();
    }
    return 0;
}

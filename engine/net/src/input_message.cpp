// Input message codec in the compact encoding, with every count bounded before it is used.
#include "engine/net/input_message.hpp"

#include "engine/net/varint.hpp"

namespace engine::net {

Bytes encode_input_message(const InputMessage& message) {
    Bytes out;
    out.push_back(message.interpolation_delay ? 1 : 0);
    if (message.interpolation_delay) write_leb128(out, *message.interpolation_delay);
    write_leb128(out, message.end_tick);
    write_leb128(out, message.inputs.size());
    for (const TargetInputs& t : message.inputs) {
        write_leb128(out, static_cast<std::uint8_t>(t.target.kind));
        write_leb128(out, t.target.value);
        write_leb128(out, t.states.size());
        for (const InputState& s : t.states) {
            out.push_back(static_cast<std::uint8_t>(s.kind));
            if (s.kind == InputState::Kind::Value) out.insert(out.end(), s.record.begin(), s.record.end());
        }
    }
    out.push_back(message.rebroadcast ? 1 : 0);
    return out;
}

engine::Result<InputMessage, std::string> decode_input_message(ByteSpan bytes, std::size_t record_size) {
    ByteReader r(bytes);
    InputMessage m;
    const auto fail = [] { return engine::Err(std::string("malformed input message")); };
    const std::uint8_t has_delay = r.u8();
    if (has_delay == 1)
        m.interpolation_delay = read_leb128(r, 64);
    else if (has_delay != 0)
        return fail();
    m.end_tick = static_cast<std::uint32_t>(read_leb128(r, 32));
    const std::uint64_t targets = read_leb128(r, 64);
    if (!r.ok() || targets > max_input_targets) return fail();
    for (std::uint64_t i = 0; i < targets; ++i) {
        TargetInputs t;
        const std::uint64_t kind = read_leb128(r, 32);
        if (kind > 1) return fail();
        t.target.kind = static_cast<InputTarget::Kind>(kind);
        t.target.value = read_leb128(r, 64);
        const std::uint64_t states = read_leb128(r, 64);
        if (!r.ok() || states > max_input_states || states > r.remaining()) return fail();
        for (std::uint64_t k = 0; k < states; ++k) {
            InputState s;
            const std::uint8_t variant = r.u8();
            if (variant > 2) return fail();
            s.kind = static_cast<InputState::Kind>(variant);
            if (s.kind == InputState::Kind::Value) {
                ByteSpan record = r.take(record_size);
                s.record.assign(record.begin(), record.end());
            }
            if (!r.ok()) return fail();
            t.states.push_back(std::move(s));
        }
        m.inputs.push_back(std::move(t));
    }
    const std::uint8_t rebroadcast = r.u8();
    if (!r.ok() || rebroadcast > 1 || r.remaining() != 0) return fail();
    m.rebroadcast = rebroadcast == 1;
    return m;
}

}  // namespace engine::net

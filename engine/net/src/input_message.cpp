// Input message codec in the compact encoding, with every count bounded before it is used.
#include "engine/net/input_message.hpp"

namespace engine::net {

// Writes and reads input messages: an optional interpolation delay, the end tick, the inputs of
// each target and a rebroadcast flag. Encoder and decoder must keep the same field order, as
// nothing in the bytes names a field. The decoder returns a message only if every field is valid
// and no byte is left over.
Bytes encode_input_message(const InputMessage& message) {
    Bytes out;
    ByteWriter w(out);
    w.u8(message.interpolation_delay ? 1 : 0);
    if (message.interpolation_delay) w.leb128(*message.interpolation_delay);
    w.leb128(message.end_tick);
    w.leb128(message.inputs.size());
    for (const TargetInputs& t : message.inputs) {
        w.leb128(static_cast<std::uint8_t>(t.target.kind));
        w.leb128(t.target.value);
        w.leb128(t.states.size());
        for (const InputState& s : t.states) {
            w.u8(static_cast<std::uint8_t>(s.kind));
            // The record goes out without a length, so the decoder must be given the same record
            // size. Other kinds are the kind byte alone.
            if (s.kind == InputState::Kind::Value) w.bytes(s.record);
        }
    }
    w.u8(message.rebroadcast ? 1 : 0);
    return out;
}

engine::Result<InputMessage, MessageError> decode_input_message(ByteSpan bytes, std::size_t record_size) {
    ByteReader r(bytes);
    InputMessage m;
    const auto fail = [] { return engine::Err(MessageError::MalformedInputMessage); };
    const std::uint8_t has_delay = r.u8();
    if (has_delay == 1)
        m.interpolation_delay = r.leb128(64);
    else if (has_delay != 0)
        return fail();
    m.end_tick = static_cast<std::uint32_t>(r.leb128(32));
    const std::uint64_t targets = r.leb128(64);
    if (!r.ok() || targets > max_input_targets) return fail();
    for (std::uint64_t i = 0; i < targets; ++i) {
        TargetInputs t;
        const std::uint64_t kind = r.leb128(32);
        // Checked before the cast, so that no value outside the enum gets in.
        if (kind > 1) return fail();
        t.target.kind = static_cast<InputTarget::Kind>(kind);
        t.target.value = r.leb128(64);
        const std::uint64_t states = r.leb128(64);
        // Each state takes at least one byte, so a count above the bytes left cannot be true: 50
        // states with 10 bytes left fail before the loop starts.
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
            // Catches a record cut short before its state is stored.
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

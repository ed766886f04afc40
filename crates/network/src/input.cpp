// PlayerInput records inside the layer's input message, through the data model's own codec.
#include "zandrel_network/input.hpp"

#include "zandrel_world_data/wire.hpp"

namespace zandrel_network {

using engine::net::InputState;

// Tick inputs are turned into the states of an input message and back, and only a state of kind
// Value carries an encoded record. input_states shortens a run of ticks by marking repeats, while
// decode_player_input_message calls from_wire on each state just to reject bad records and returns
// the message in its wire form.
engine::net::InputState to_wire(const TickInput& tick) {
    InputState s;
    s.kind = tick.kind;
    if (tick.kind == InputState::Kind::Value) s.record = zandrel_world_data::encode_to_bytes(tick.input);
    return s;
}

engine::Result<TickInput, engine::net::MessageError> from_wire(const InputState& state) {
    TickInput tick;
    tick.kind = state.kind;
    // Same and Absent have no record to decode. The caller must look at the kind before it uses
    // the input.
    if (state.kind != InputState::Kind::Value) return tick;
    zandrel_world_data::WireReader r(state.record);
    auto input = zandrel_world_data::decode<PlayerInput>(r);
    // Bytes left over after the input are an error too, so a record holds exactly one PlayerInput.
    if (!input || r.remaining() != 0) return engine::Err(engine::net::MessageError::InvalidInputRecord);
    tick.input = *input;
    return tick;
}

// Same refers to the tick directly before it. The ticks A, A, none, A become Value, Same, Absent,
// Value: after a gap the input is written out again. The first tick is never Same, so the list can
// be read without an earlier message.
std::vector<InputState> input_states(const std::vector<std::optional<PlayerInput>>& ticks) {
    std::vector<InputState> out;
    const std::optional<PlayerInput>* previous = nullptr;
    for (const auto& tick : ticks) {
        if (!tick) {
            out.push_back({InputState::Kind::Absent, {}});
        } else if (previous && *previous && **previous == *tick) {
            out.push_back({InputState::Kind::Same, {}});
        } else {
            out.push_back(to_wire({InputState::Kind::Value, *tick}));
        }
        previous = &tick;
    }
    return out;
}

engine::Result<engine::net::InputMessage, engine::net::MessageError> decode_player_input_message(
    engine::net::ByteSpan bytes) {
    auto message = engine::net::decode_input_message(bytes, player_input_bytes);
    if (!message) return message;
    // Each record must also be a valid PlayerInput (its button bytes 0 or 1).
    for (const auto& target : message->inputs)
        for (const InputState& s : target.states)
            if (auto tick = from_wire(s); !tick) return engine::Err(tick.error());
    return message;
}

}  // namespace zandrel_network

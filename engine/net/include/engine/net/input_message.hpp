// The per-tick input message the client sends every frame: the last ticks of input per target, each
// tick either absent, the same as the tick before, or a full input record of a fixed size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/net/bytes.hpp"
#include "engine/net/errors.hpp"

namespace engine::net {

struct InputTarget {
    enum class Kind : std::uint8_t { Entity = 0, PreSpawned = 1 };
    Kind kind = Kind::Entity;
    // Entity: generation in the upper and index in the lower 32 bits; pre-spawned: the entity's hash.
    std::uint64_t value = 0;
    friend bool operator==(const InputTarget&, const InputTarget&) = default;
};

struct InputState {
    enum class Kind : std::uint8_t { Absent = 0, Same = 1, Value = 2 };
    Kind kind = Kind::Absent;
    Bytes record;  // only with Value
    friend bool operator==(const InputState&, const InputState&) = default;
};

struct TargetInputs {
    InputTarget target;
    std::vector<InputState> states;  // one per tick, the last one being the end tick
    friend bool operator==(const TargetInputs&, const TargetInputs&) = default;
};

struct InputMessage {
    // The interpolation delay as 32.32 fixed point, as its raw bits.
    std::optional<std::uint64_t> interpolation_delay;
    std::uint32_t end_tick = 0;
    std::vector<TargetInputs> inputs;
    bool rebroadcast = false;
    friend bool operator==(const InputMessage&, const InputMessage&) = default;
};

// Bounds on what a decoded message may hold.
inline constexpr std::size_t max_input_targets = 64;
inline constexpr std::size_t max_input_states = 1024;

Bytes encode_input_message(const InputMessage& message);
// record_size is the fixed size of one input record (24 bytes for the game's input).
engine::Result<InputMessage, MessageError> decode_input_message(ByteSpan bytes, std::size_t record_size);

}  // namespace engine::net

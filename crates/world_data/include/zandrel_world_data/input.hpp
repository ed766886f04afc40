// One tick of player control: the record the client sends per tick and the intent components that hold
// the same values on the character while the simulation runs that tick.
#pragma once

#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::input {

// Direction the player asks to move in; (0, 0) asks for no movement.
struct MovementIntent {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const MovementIntent&, const MovementIntent&) = default;
};

// Direction the player asks to look in.
struct GazeIntent {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const GazeIntent&, const GazeIntent&) = default;
};

// Each button intent is the button's level during the tick, not an edge: rules that need a fresh press
// keep the previous level themselves.
struct AttackIntent {
    bool pressed = false;
    friend bool operator==(const AttackIntent&, const AttackIntent&) = default;
};
struct AttackSecondaryIntent {
    bool pressed = false;
    friend bool operator==(const AttackSecondaryIntent&, const AttackSecondaryIntent&) = default;
};
struct RunIntent {
    bool pressed = false;
    friend bool operator==(const RunIntent&, const RunIntent&) = default;
};
struct DashIntent {
    bool pressed = false;
    friend bool operator==(const DashIntent&, const DashIntent&) = default;
};
// Jump, or blink for a character of the magic class.
struct JumpIntent {
    bool pressed = false;
    friend bool operator==(const JumpIntent&, const JumpIntent&) = default;
};
// Fly, or teleport for a character of the magic class.
struct FlyIntent {
    bool pressed = false;
    friend bool operator==(const FlyIntent&, const FlyIntent&) = default;
};
struct PortalIntent {
    bool pressed = false;
    friend bool operator==(const PortalIntent&, const PortalIntent&) = default;
};
// Confirms death, and confirms a jump or portal target.
struct DeathConfirmIntent {
    bool pressed = false;
    friend bool operator==(const DeathConfirmIntent&, const DeathConfirmIntent&) = default;
};

// The per-tick input: always 24 bytes on the wire (four f32, then eight bool bytes).
struct PlayerInput {
    MovementIntent movement{};
    GazeIntent gaze{};
    AttackIntent attack{};
    AttackSecondaryIntent attack_secondary{};
    RunIntent run{};
    DashIntent dash{};
    JumpIntent jump{};
    FlyIntent fly{};
    PortalIntent portal{};
    DeathConfirmIntent death_confirm{};
    friend bool operator==(const PlayerInput&, const PlayerInput&) = default;
};

}  // namespace zandrel_world_data::input

namespace zandrel_world_data {
// The intents travel only inside PlayerInput.
ZANDREL_WIRE_CODEC(input::PlayerInput)
}  // namespace zandrel_world_data

// Where a character is and how it moves: positions, directions, velocity, stamina, run, dash and facing.
// Positions are in metres (one tile is one metre), velocities in metres per second.
#pragma once

#include <cstdint>

#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::movement {

// A point in the world, used inside other records (an impact point, a beam's origin).
struct Position {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Position&, const Position&) = default;
};

// The entity's own position in the world.
struct WorldPosition {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const WorldPosition&, const WorldPosition&) = default;
};

// Length at most 1; zero while the character stands.
struct MovementDirection {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const MovementDirection&, const MovementDirection&) = default;
};

// Each tick the position advances by velocity × tick duration.
struct MovementVelocity {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const MovementVelocity&, const MovementVelocity&) = default;
};

struct StaminaState {
    float current = 0.0f;
    float maximum = 0.0f;
    friend bool operator==(const StaminaState&, const StaminaState&) = default;
};

struct RunState {
    bool toggled = false;
    bool active = false;         // the character runs in this tick
    bool input_pressed = false;  // the run button's level at the previous tick, to see fresh presses
    friend bool operator==(const RunState&, const RunState&) = default;
};

// The dash is the one timer kept in seconds rather than ticks.
struct DashState {
    bool active = false;
    float elapsed_seconds = 0.0f;
    MovementVelocity velocity{};
    bool invulnerable = false;   // damage is ignored while set
    bool input_pressed = false;  // the dash button's level at the previous tick
    friend bool operator==(const DashState&, const DashState&) = default;
};

// Authored: as the character's asset was drawn.
enum class BodyFacing : std::uint8_t { Authored = 0, Left = 1, Right = 2 };

}  // namespace zandrel_world_data::movement

namespace zandrel_world_data {
ZANDREL_WIRE_CODEC(movement::Position)
ZANDREL_WIRE_CODEC(movement::WorldPosition)
ZANDREL_WIRE_CODEC(movement::MovementDirection)
ZANDREL_WIRE_CODEC(movement::MovementVelocity)
ZANDREL_WIRE_CODEC(movement::StaminaState)
ZANDREL_WIRE_CODEC(movement::RunState)
ZANDREL_WIRE_CODEC(movement::DashState)
ZANDREL_WIRE_CODEC(movement::BodyFacing)
}  // namespace zandrel_world_data

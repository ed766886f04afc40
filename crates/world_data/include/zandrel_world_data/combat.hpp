// Health, gaze and weapon aim, and the state machines of the hammer strike and the mage's eye beams.
// Timers count simulation ticks, distances are metres, angles radians.
#pragma once

#include <cstdint>

#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::combat {

// Damage never takes current below 0.
struct CharacterHealth {
    float current = 0.0f;
    float maximum = 0.0f;
    friend bool operator==(const CharacterHealth&, const CharacterHealth&) = default;
};

// Where the character's eyes look; not necessarily of unit length.
struct GazeDirection {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const GazeDirection&, const GazeDirection&) = default;
};

enum class WeaponTurnDirection : std::uint8_t { Clockwise = 0, CounterClockwise = 1 };

struct WeaponAimState {
    float angle_radians = 0.0f;
    WeaponTurnDirection last_turn_direction = WeaponTurnDirection::Clockwise;  // of the most recent turn
    friend bool operator==(const WeaponAimState&, const WeaponAimState&) = default;
};

enum class HammerAttackPhase : std::uint8_t { Idle = 0, Charging = 1, Swing = 2, Embedded = 3, Recovery = 4 };

// After Recovery, and whenever a strike is interrupted, the state returns to this all-zero Idle value.
struct HammerAttackState {
    HammerAttackPhase phase = HammerAttackPhase::Idle;
    GazeDirection direction{};  // follows the aim while charging, fixed from the release on
    std::uint32_t phase_ticks = 0;
    std::uint32_t charge_ticks = 0;
    movement::Position impact_point{};  // set when the swing ends, kept through Embedded and Recovery
    friend bool operator==(const HammerAttackState&, const HammerAttackState&) = default;
};

// Cooldown: both beams fired and under way. WaitingForRelease: the cooldown is over but the attack button
// must be let go before the next charge.
enum class MageAttackPhase : std::uint8_t { Idle = 0, Charging = 1, Cooldown = 2, WaitingForRelease = 3 };

struct EyeBeamState {
    movement::Position origin{};
    GazeDirection direction{};
    float width = 0.0f;
    bool active = false;
    friend bool operator==(const EyeBeamState&, const EyeBeamState&) = default;
};

struct MageAttackState {
    MageAttackPhase phase = MageAttackPhase::Idle;
    std::uint32_t phase_ticks = 0;  // in Cooldown, how far the beams have travelled (speed × ticks)
    std::uint32_t charge_ticks = 0;
    std::uint32_t gaze_lock_ticks = 0;
    bool release_required = false;  // fired while the button was still held
    float range_meters = 0.0f;
    float projectile_length_meters = 0.0f;
    float damage_per_beam = 0.0f;
    EyeBeamState left_beam{};
    EyeBeamState right_beam{};
    friend bool operator==(const MageAttackState&, const MageAttackState&) = default;
};

}  // namespace zandrel_world_data::combat

namespace zandrel_world_data {
ZANDREL_WIRE_CODEC(combat::CharacterHealth)
ZANDREL_WIRE_CODEC(combat::GazeDirection)
ZANDREL_WIRE_CODEC(combat::WeaponTurnDirection)
ZANDREL_WIRE_CODEC(combat::WeaponAimState)
ZANDREL_WIRE_CODEC(combat::HammerAttackPhase)
ZANDREL_WIRE_CODEC(combat::HammerAttackState)
ZANDREL_WIRE_CODEC(combat::MageAttackPhase)
ZANDREL_WIRE_CODEC(combat::EyeBeamState)
ZANDREL_WIRE_CODEC(combat::MageAttackState)
}  // namespace zandrel_world_data

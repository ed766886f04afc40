// Leaps on the Overworld grid (jump, flight, blink, teleport), the markers that allow them, and the view
// extents they widen: the camera radius in tiles and the vision radius in rooms.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

#include "zandrel_world_data/subworld.hpp"
#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::jump {

enum class JumpKind : std::uint8_t { Tiles = 0, Rooms = 1 };

// With JumpKind it names the leap: Phy+Tiles jump, Phy+Rooms flight, Magic+Tiles blink, Magic+Rooms teleport.
enum class AbilityClass : std::uint8_t { Phy = 0, Magic = 1 };

// The variants of JumpPhase.
namespace jump_phase {
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
// ticks grows the reach; target is a tile for Tiles and a room (0 to 99 per axis) for Rooms; repeat
// paces how fast a held direction moves the target.
struct Charging {
    std::uint32_t ticks = 0;
    subworld::TileCoord target{};
    std::uint8_t repeat = 0;
    JumpKind kind = JumpKind::Tiles;
    friend bool operator==(const Charging&, const Charging&) = default;
};
// In the air from `from` to `to`; ticks_left counts down over total ticks to the landing.
struct Flying {
    subworld::TileCoord from{};
    subworld::TileCoord to{};
    std::uint16_t ticks_left = 0;
    std::uint16_t total = 0;
    friend bool operator==(const Flying&, const Flying&) = default;
};
}  // namespace jump_phase

// The variant index is the wire index.
struct JumpPhase : std::variant<jump_phase::Idle, jump_phase::Charging, jump_phase::Flying> {
    using Idle = jump_phase::Idle;
    using Charging = jump_phase::Charging;
    using Flying = jump_phase::Flying;
    using variant::variant;
    using variant::operator=;
};

struct JumpState {
    JumpPhase phase{};
    AbilityClass class_ = AbilityClass::Phy;  // `class` is a keyword
    bool jump_held = false;                   // button levels at the previous tick, to see fresh presses
    bool fly_held = false;
    bool confirm_held = false;
    std::uint16_t flights = 0;  // flights begun, wrapping after 65535; mixed into the landing seed
    friend bool operator==(const JumpState&, const JumpState&) = default;
};

// Ability markers: present when the character may make that leap.
struct CanJump {
    friend bool operator==(const CanJump&, const CanJump&) = default;
};
struct CanFly {
    friend bool operator==(const CanFly&, const CanFly&) = default;
};
struct CanBlink {
    friend bool operator==(const CanBlink&, const CanBlink&) = default;
};
struct CanTeleport {
    friend bool operator==(const CanTeleport&, const CanTeleport&) = default;
};

// Half-extent of the view in tiles: it spans 2x + 1 by 2y + 1 tiles; (11, 6) is exactly one 23 × 13 room.
// Callers keep radii below 32768.
struct CameraRadius {
    std::uint16_t x = 0;
    std::uint16_t y = 0;

    // Rooms per axis, counted outwards from and including the centre room, that a view centred on the
    // middle of that room reaches; at least 1. Room sizes below 2 count as 1.
    std::pair<std::int32_t, std::int32_t> rooms_reached(std::int32_t room_width,
                                                        std::int32_t room_height) const;
    // Grows the height to target_y and the width in proportion (rounded up); never shrinks.
    CameraRadius grown_to_y(std::uint16_t target_y) const;

    friend bool operator==(const CameraRadius&, const CameraRadius&) = default;
};

enum class CameraFollow : std::uint8_t { Room = 0, Entity = 1 };

// Rooms per axis that count as seen, counted from and including the character's room (1: only its own).
// Kept by the authoritative side only; never sent.
struct VisionRadius {
    std::uint16_t x = 0;
    std::uint16_t y = 0;

    // Widened to at least the rooms the camera radius reaches; never shrinks.
    VisionRadius covering(const CameraRadius& camera, std::int32_t room_width,
                          std::int32_t room_height) const;

    friend bool operator==(const VisionRadius&, const VisionRadius&) = default;
};

}  // namespace zandrel_world_data::jump

namespace zandrel_world_data {
ZANDREL_WIRE_CODEC(jump::JumpKind)
ZANDREL_WIRE_CODEC(jump::AbilityClass)
ZANDREL_WIRE_CODEC(jump::JumpPhase)
ZANDREL_WIRE_CODEC(jump::JumpState)
ZANDREL_WIRE_CODEC(jump::CanJump)
ZANDREL_WIRE_CODEC(jump::CanFly)
ZANDREL_WIRE_CODEC(jump::CanBlink)
ZANDREL_WIRE_CODEC(jump::CanTeleport)
ZANDREL_WIRE_CODEC(jump::CameraRadius)
ZANDREL_WIRE_CODEC(jump::CameraFollow)
}  // namespace zandrel_world_data

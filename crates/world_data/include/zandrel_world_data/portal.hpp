// The Overworld's portal mechanic: a character's portal state machine, placed portals and the ability
// marker. Placing an entrance, being drawn in, looking over rooms as a ghost, placing the exit.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "zandrel_world_data/subworld.hpp"
#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::portal {

// The variants of PortalPhase. origin and room are room coordinates, target and at tiles; repeat is a
// countdown in ticks pacing how fast a held direction moves the aim.
namespace portal_phase {
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Placing {
    subworld::TileCoord target{};
    std::uint8_t repeat = 0;
    friend bool operator==(const Placing&, const Placing&) = default;
};
struct Sucking {
    subworld::TileCoord at{};
    std::uint16_t ticks_left = 0;
    std::uint16_t total = 0;
    friend bool operator==(const Sucking&, const Sucking&) = default;
};
struct Ghost {
    subworld::TileCoord origin{};  // the room in which the character went in
    subworld::TileCoord room{};    // the room looked at
    std::uint8_t repeat = 0;
    friend bool operator==(const Ghost&, const Ghost&) = default;
};
struct ExitPlacing {
    subworld::TileCoord origin{};
    subworld::TileCoord room{};
    subworld::TileCoord target{};
    std::uint8_t repeat = 0;
    friend bool operator==(const ExitPlacing&, const ExitPlacing&) = default;
};
}  // namespace portal_phase

// The variant index is the wire index.
struct PortalPhase : std::variant<portal_phase::Idle, portal_phase::Placing, portal_phase::Sucking,
                                  portal_phase::Ghost, portal_phase::ExitPlacing> {
    using Idle = portal_phase::Idle;
    using Placing = portal_phase::Placing;
    using Sucking = portal_phase::Sucking;
    using Ghost = portal_phase::Ghost;
    using ExitPlacing = portal_phase::ExitPlacing;
    using variant::variant;
    using variant::operator=;
};

struct PortalState {
    PortalPhase phase{};
    bool portal_held = false;  // button levels at the previous tick, to see fresh presses
    bool confirm_held = false;
    bool locked = false;  // set on coming out at the exit; a fresh portal press then starts nothing
    friend bool operator==(const PortalState&, const PortalState&) = default;
};

// A placed portal. color is red, green, blue, each byte / 255.
struct Portal {
    subworld::TileCoord tile{};
    bool spinning = false;
    bool mirrored = false;  // spiral drawn mirrored and turning the other way
    std::uint32_t link = 0;
    std::array<std::uint8_t, 3> color{};
    friend bool operator==(const Portal&, const Portal&) = default;
};

// The character may use portals.
struct CanPortal {
    friend bool operator==(const CanPortal&, const CanPortal&) = default;
};

}  // namespace zandrel_world_data::portal

namespace zandrel_world_data {
ZANDREL_WIRE_CODEC(portal::PortalPhase)
ZANDREL_WIRE_CODEC(portal::PortalState)
ZANDREL_WIRE_CODEC(portal::Portal)
ZANDREL_WIRE_CODEC(portal::CanPortal)
}  // namespace zandrel_world_data

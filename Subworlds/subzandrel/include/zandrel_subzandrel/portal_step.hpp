// One character's tick of the portal journey: aim and open a portal, be drawn in, roam as a ghost over
// the rooms, aim and take the exit. The portal system runs it per character.
#pragma once

#include <cstdint>
#include <optional>

#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/tile_coord.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::portal {

using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;

// What the system reports as a message: a portal opened, or a character came out at its exit.
struct PortalEvent {
    enum class Kind : std::uint8_t { Placed, ExitPlaced };
    Kind kind = Kind::Placed;
    TileCoord tile;
    friend bool operator==(const PortalEvent&, const PortalEvent&) = default;
};

// The buttons of this tick: the portal button (only counted with the portal ability) and the
// death-confirm button, which confirms the aim.
struct PortalButtons {
    bool portal = false;
    bool confirm = false;
};

// Advances one character by one tick (advance_portal calls it per visited character in query order).
// `occupied` is OccupiedTiles; `life` and `jump` are null when the character has no such component.
std::optional<PortalEvent> advance_portal_one(
    const jump::JumpRules& rules, float seconds_per_tick, const TileSet& occupied,
    zandrel_world_data::subworld::SubworldId subworld,
    const zandrel_world_data::input::MovementIntent& intent, PortalButtons buttons, bool can_portal,
    zandrel_world_data::movement::WorldPosition& position,
    zandrel_world_data::movement::MovementVelocity& velocity, zandrel_world_data::subworld::GridMover& mover,
    PortalState& state, const zandrel_world_data::life::CharacterLifeState* life,
    const zandrel_world_data::jump::JumpState* jump);

}  // namespace zandrel_subzandrel::portal

// The portal journey as a system: every Overworld character's portal state advanced once per tick, with
// the two placements reported as messages for whatever creates the portal entities.
#pragma once

#include "engine/ecs/fwd.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/jump_systems.hpp"
#include "zandrel_subzandrel/tile_coord.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::portal {

// A character opened a portal on `tile`.
struct PortalPlaced {
    engine::Entity entity;
    TileCoord tile;
    friend bool operator==(const PortalPlaced&, const PortalPlaced&) = default;
};

// A character came out of its portal on `tile`.
struct PortalExitPlaced {
    engine::Entity entity;
    TileCoord tile;
    friend bool operator==(const PortalExitPlaced&, const PortalExitPlaced&) = default;
};

// Placing, suction, ghost and exit for every Overworld character; off the Overworld the state falls back
// to idle (the lock stays).
using PortalTravellers = engine::Query<engine::Entity, const zandrel_world_data::subworld::SubworldId&,
                                       const zandrel_world_data::input::MovementIntent&,
                                       const zandrel_world_data::input::PortalIntent&,
                                       const zandrel_world_data::input::DeathConfirmIntent&,
                                       engine::Mut<zandrel_world_data::movement::WorldPosition>,
                                       engine::Mut<zandrel_world_data::movement::MovementVelocity>,
                                       engine::Mut<zandrel_world_data::subworld::GridMover>,
                                       engine::Mut<zandrel_world_data::portal::PortalState>,
                                       engine::Option<const zandrel_world_data::life::CharacterLifeState&>,
                                       engine::Option<const zandrel_world_data::jump::JumpState&>,
                                       engine::Option<const zandrel_world_data::portal::CanPortal&>>;
void advance_portal(engine::Res<jump::JumpRules> rules, engine::Res<zandrel_simulation::MovementStep> step,
                    engine::Res<jump::OccupiedTiles> occupied, engine::MessageWriter<PortalPlaced> placed,
                    engine::MessageWriter<PortalExitPlaced> exits, PortalTravellers characters);

}  // namespace zandrel_subzandrel::portal

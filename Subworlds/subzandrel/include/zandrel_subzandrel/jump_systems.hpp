// The Overworld's per-tick systems around jumps: the tile sets rebuilt before the jumps, the jump state
// machine of every character with its landing message, and the view drive of the authoritative side.
#pragma once

#include "engine/ecs/fwd.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/tile_coord.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::jump {

// Tiles that Overworld characters stand on or step to, as the tick began. Not replicated: client and
// server each rebuild it from the replicated components.
struct OccupiedTiles {
    TileSet tiles;
    friend bool operator==(const OccupiedTiles&, const OccupiedTiles&) = default;
};

// Landing tiles of blinks and teleports in flight: nobody may step onto them meanwhile.
struct ReservedTiles {
    TileSet tiles;
    friend bool operator==(const ReservedTiles&, const ReservedTiles&) = default;
};

// A character finished a jump, flight, blink or teleport on `tile`.
struct JumpLanded {
    engine::Entity entity;
    TileCoord tile;
    friend bool operator==(const JumpLanded&, const JumpLanded&) = default;
};

// Working storage of update_occupied_tiles, kept between ticks so that rebuilding the sets reuses it.
struct HeldTilesScratch {
    TileSet occupied;
    TileSet reserved;
};

// Rebuilds both tile sets from the characters' grid, jump, portal and life state; a set is replaced
// (and marked changed) only when its content differs from the stored one.
using TileHolders = engine::Query<const zandrel_world_data::subworld::SubworldId&,
                                  const zandrel_world_data::subworld::GridMover&,
                                  engine::Option<const zandrel_world_data::jump::JumpState&>,
                                  engine::Option<const zandrel_world_data::portal::PortalState&>,
                                  engine::Option<const zandrel_world_data::life::CharacterLifeState&>>;
void update_occupied_tiles(engine::ResMut<OccupiedTiles> occupied, engine::ResMut<ReservedTiles> reserved,
                           engine::Local<HeldTilesScratch> scratch, TileHolders characters);

// One tick of charging, steering, confirming, travelling and landing for every Overworld character;
// characters off the Overworld get their jump state reset. Writes JumpLanded on each landing.
using Jumpers = engine::Query<
    engine::Entity, const zandrel_world_data::subworld::SubworldId&,
    const zandrel_world_data::input::MovementIntent&, const zandrel_world_data::input::JumpIntent&,
    const zandrel_world_data::input::DeathConfirmIntent&,
    engine::Mut<zandrel_world_data::movement::WorldPosition>,
    engine::Mut<zandrel_world_data::movement::MovementVelocity>,
    engine::Mut<zandrel_world_data::subworld::GridMover>, engine::Mut<zandrel_world_data::jump::JumpState>,
    engine::Option<const zandrel_world_data::life::CharacterLifeState&>,
    engine::Option<const zandrel_world_data::input::FlyIntent&>,
    engine::Option<const zandrel_world_data::jump::CanJump&>,
    engine::Option<const zandrel_world_data::jump::CanFly&>,
    engine::Option<const zandrel_world_data::jump::CanBlink&>,
    engine::Option<const zandrel_world_data::jump::CanTeleport&>>;
void advance_jump(engine::Res<JumpRules> rules, engine::Res<zandrel_simulation::MovementStep> step,
                  engine::Res<OccupiedTiles> occupied, engine::MessageWriter<JumpLanded> landed,
                  Jumpers characters);

// Authoritative side only: camera radius, follow mode and vision radius from the jump and portal state,
// each written only when it changes so that unchanged values are not replicated again.
using ViewedCharacters = engine::Query<
    const zandrel_world_data::jump::JumpState&, engine::Mut<zandrel_world_data::jump::CameraRadius>,
    engine::Mut<zandrel_world_data::jump::CameraFollow>, engine::Mut<zandrel_world_data::jump::VisionRadius>,
    engine::Option<const zandrel_world_data::portal::PortalState&>>;
void drive_view(engine::Res<JumpRules> rules, ViewedCharacters characters);

}  // namespace zandrel_subzandrel::jump

// Per-character pieces of two Overworld systems: the view a character's jump and portal state call for
// (drive_view) and the tiles it holds or reserves (update_occupied_tiles).
#pragma once

#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/tile_coord.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::jump {

using zandrel_world_data::jump::CameraFollow;
using zandrel_world_data::jump::VisionRadius;

inline constexpr CameraRadius REST_CAMERA_RADIUS{11, 6};
inline constexpr CameraRadius GHOST_CAMERA_RADIUS{34, 19};
inline constexpr std::uint16_t MAX_VISION_ROOMS = 5;

struct View {
    CameraRadius camera;
    CameraFollow follow = CameraFollow::Entity;
    VisionRadius vision;
    friend bool operator==(const View&, const View&) = default;
};

// The view for this tick: widened to the whole reach while charging, kept while flying, one room at
// rest, and a wider view fixed on a room for a portal ghost. `camera` is the radius stored now (kept
// during a flight). The system writes each part only when it differs from the stored one.
View view_for(const JumpRules& rules, const zandrel_world_data::jump::JumpState& jump,
              const zandrel_world_data::portal::PortalState* portal, CameraRadius camera);

// Adds what one character holds to the tile sets rebuilt each tick: its tile (and step target) to
// `occupied`, or, in a magic flight, its landing tile to `reserved`. Dead characters, those of other
// subworlds, flyers and portal ghosts hold nothing.
void add_held_tiles(zandrel_world_data::subworld::SubworldId subworld,
                    const zandrel_world_data::subworld::GridMover& mover,
                    const zandrel_world_data::jump::JumpState* jump,
                    const zandrel_world_data::portal::PortalState* portal,
                    const zandrel_world_data::life::CharacterLifeState* life, TileSet& occupied,
                    TileSet& reserved);

}  // namespace zandrel_subzandrel::jump

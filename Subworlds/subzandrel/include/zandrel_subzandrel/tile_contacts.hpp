// Which Overworld characters are about to step onto an Ankh's tile or a tile another character holds
// or heads for: the contact rules of detect_tile_contacts over plain per-character values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zandrel_subzandrel/tile_coord.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::movement {

// One visited character, in query order; null pointers stand for absent optional components.
struct ContactCharacter {
    zandrel_world_data::subworld::SubworldId subworld;
    zandrel_world_data::input::MovementIntent intent;
    zandrel_world_data::subworld::GridMover mover;
    const zandrel_world_data::life::CharacterLifeState* life = nullptr;
    const zandrel_world_data::jump::JumpState* jump = nullptr;
    const zandrel_world_data::portal::PortalState* portal = nullptr;
};

// One Ankh, in query order.
struct AnkhPlacement {
    zandrel_world_data::subworld::SubworldId subworld;
    zandrel_world_data::movement::WorldPosition position;
    std::uint32_t link = 0;
};

// A contact to report: `character` (and `other`) index the characters given. An Ankh contact carries
// the Ankh's link; a collision names the other character and the contested tile.
struct TileContact {
    enum class Kind : std::uint8_t { Ankh, Collision };
    Kind kind = Kind::Ankh;
    std::size_t character = 0;
    std::uint32_t link = 0;
    std::size_t other = 0;
    TileCoord tile;
    friend bool operator==(const TileContact&, const TileContact&) = default;
};

// The contacts of the steps that begin in this tick, at most one per character, in the order they are
// found. `reserved` is ReservedTiles, null when the resource is absent.
std::vector<TileContact> detect_contacts(std::span<const ContactCharacter> characters,
                                         std::span<const AnkhPlacement> ankhs, const TileSet* reserved);

}  // namespace zandrel_subzandrel::movement

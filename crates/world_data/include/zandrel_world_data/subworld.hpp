// Placement on the subworld grids: tile coordinates, the subworld an entity is in, the Overworld's
// tile-step mover, arena instances and Ankhs. Subworld 1 is the Overworld, 4 the arenas.
#pragma once

#include <cstdint>
#include <optional>

#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::subworld {

// A tile's column and row; where a field says so, a room's coordinates instead.
struct TileCoord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const TileCoord&, const TileCoord&) = default;
};

struct SubworldId {
    std::uint8_t value = 0;
    friend bool operator==(const SubworldId&, const SubworldId&) = default;
};

// A step lasts its exact duration plus the carry, rounded to whole ticks (at least 1); the rounding
// difference, kept within −500 to 500 thousandths of a tick, is carried into the next step.
struct GridMover {
    TileCoord tile{};                   // stood on, or left while a step runs
    std::optional<TileCoord> target{};  // absent when no step runs
    std::uint16_t ticks_left = 0;
    std::int16_t carry_milli_ticks = 0;
    friend bool operator==(const GridMover&, const GridMover&) = default;
};

// One arena: the slot it occupies and the Overworld room it is built from.
struct ArenaInstance {
    std::uint16_t slot = 0;
    std::uint16_t room_x = 0;
    std::uint16_t room_y = 0;
    friend bool operator==(const ArenaInstance&, const ArenaInstance&) = default;
};

// link is what the Overworld rules report with the character that steps onto the Ankh's tile.
struct Ankh {
    std::uint32_t link = 0;
    friend bool operator==(const Ankh&, const Ankh&) = default;
};

}  // namespace zandrel_world_data::subworld

namespace zandrel_world_data {
ZANDREL_WIRE_CODEC(subworld::TileCoord)
ZANDREL_WIRE_CODEC(subworld::SubworldId)
ZANDREL_WIRE_CODEC(subworld::GridMover)
ZANDREL_WIRE_CODEC(subworld::ArenaInstance)
ZANDREL_WIRE_CODEC(subworld::Ankh)
}  // namespace zandrel_world_data

// The tile and room coordinates every Overworld rule works in, with the set type the tile resources and
// landing choice share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>

#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel {

// A tile of the Overworld grid, or a room of the room grid: the replicated record of the data model.
using TileCoord = zandrel_world_data::subworld::TileCoord;

struct TileCoordHash {
    std::size_t operator()(TileCoord t) const noexcept {
        const auto bits =
            (std::uint64_t{static_cast<std::uint32_t>(t.x)} << 32) | static_cast<std::uint32_t>(t.y);
        return std::hash<std::uint64_t>{}(bits);
    }
};

// Only ever asked "does it hold this tile?": no rule depends on its iteration order.
using TileSet = std::unordered_set<TileCoord, TileCoordHash>;

}  // namespace zandrel_subzandrel

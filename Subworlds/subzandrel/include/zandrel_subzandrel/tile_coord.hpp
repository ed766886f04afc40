// The tile and room coordinates every Overworld rule works in, with the set type the tile resources and
// landing choice share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>

namespace zandrel_subzandrel {

// A tile of the Overworld grid, or a room of the room grid.
struct TileCoord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr bool operator==(TileCoord, TileCoord) = default;
};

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

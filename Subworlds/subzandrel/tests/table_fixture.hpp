// A writable copy of the built-in world map that the queries read while the fixture lives, for tests
// that need water, blocked rooms or other tiles the built map does not have.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel::testing {

class EditedMap {
  public:
    EditedMap()
        : bytes_(zandrel_subzandrel::world_map::built_in_table().begin(),
                 zandrel_subzandrel::world_map::built_in_table().end()),
          override_(zandrel_subzandrel::world_map::Table(bytes_.data(), bytes_.size())) {}

    void set(std::int32_t x, std::int32_t y, std::uint8_t ground, std::uint8_t object) {
        namespace dim = zandrel_map_data::dimensions;
        const auto index = *dim::tile_index(x, y);
        bytes_[dim::GROUND_LAYER_OFFSET + index] = ground;
        bytes_[dim::OBJECT_LAYER_OFFSET + index] = object;
    }

    // Puts water under every tile of a room, so nothing in it is walkable.
    void flood_room(std::int32_t rx, std::int32_t ry) {
        for (std::int32_t y = ry * 13; y < ry * 13 + 13; ++y) {
            for (std::int32_t x = rx * 23; x < rx * 23 + 23; ++x) set(x, y, 1, 0);
        }
    }

  private:
    std::vector<std::uint8_t> bytes_;
    zandrel_subzandrel::world_map::TestTableOverride override_;
};

}  // namespace zandrel_subzandrel::testing

// Readable tiles in test failures instead of their bytes.
namespace zandrel_world_data::subworld {
inline void PrintTo(const TileCoord& tile, std::ostream* out) {
    *out << "(" << tile.x << ", " << tile.y << ")";
}
}  // namespace zandrel_world_data::subworld

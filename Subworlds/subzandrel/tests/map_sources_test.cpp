// The built-in world map and its map sources agree: the 10,000 room files written from the table build
// back into exactly the embedded table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zandrel_map_data/built.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_map_data/legend.hpp"
#include "zandrel_map_data/room.hpp"
#include "zandrel_map_data/temp.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace {

namespace dim = zandrel_map_data::dimensions;
namespace room = zandrel_map_data::room;

// Each room goes from table bytes to a RoomDoc, to text, and back through build_map, so a loss in
// either writing or parsing shows up as a differing byte.
TEST(MapSources, RoomFilesOfTheBuiltInMapBuildTheEmbeddedTable) {
    const auto table = zandrel_subzandrel::world_map::built_in_table();
    const auto legend = zandrel_map_data::legend::Legend::parse(zandrel_map_data::temp::STANDARD_LEGEND);
    ASSERT_TRUE(legend) << legend.error();

    std::vector<zandrel_map_data::temp::RoomFile> files;
    files.reserve(dim::ROOMS_X * dim::ROOMS_Y);
    // The 10,000 indices fit in 16 bits, so the counter cannot wrap before the loop ends.
    for (std::uint16_t index = 0; index < dim::ROOMS_X * dim::ROOMS_Y; ++index) {
        room::RoomDoc doc = room::RoomDoc::empty(index, *legend);
        const std::size_t base = std::size_t{index} * dim::TILES_PER_ROOM;
        for (std::int32_t y = 0; y < room::HEIGHT; ++y) {
            for (std::int32_t x = 0; x < room::WIDTH; ++x) {
                // Both layers are stored room by room, then row by row: with 23 by 13 rooms, tile
                // (2, 1) of room 1 is at 299 + 2 + 23 = 324.
                const std::size_t i = base + static_cast<std::size_t>(x + room::WIDTH * y);
                doc.set_ground(x, y, table[dim::GROUND_LAYER_OFFSET + i]);
                // Only object value 1 is carried into the room file; a different nonzero value
                // would be lost here.
                if (table[dim::OBJECT_LAYER_OFFSET + i] == 1) doc.set_object(x, y, "tree");
            }
        }
        files.emplace_back(room::room_file_name(index), doc.to_text(*legend));
    }
    const auto sources = zandrel_map_data::temp::TempMap::create("built-in", files);
    ASSERT_TRUE(sources) << sources.error();
    const auto built = zandrel_map_data::built::build_map(sources->path());
    ASSERT_TRUE(built) << built.error();
    // std::mismatch reads the table for as long as the built map lasts, so the sizes must be equal
    // first.
    ASSERT_EQ(built->size(), table.size());
    const auto mismatch = std::mismatch(built->begin(), built->end(), table.begin());
    EXPECT_EQ(mismatch.first, built->end())
        << "first difference at byte " << (mismatch.first - built->begin());
}

}  // namespace

// The flat tile set and map: lookups across growth and clearing, and set equality that ignores the
// order of insertion.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zandrel_subzandrel/tile_coord.hpp"

namespace {

using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::TileMap;
using zandrel_subzandrel::TileSet;

std::vector<TileCoord> spread_tiles() {
    std::vector<TileCoord> tiles;
    // Extreme and negative coordinates, and runs that share hash neighbourhoods.
    for (std::int32_t i = -300; i < 300; ++i) tiles.push_back({i * 7, -i});
    tiles.push_back({INT32_MIN, INT32_MAX});
    tiles.push_back({INT32_MAX, INT32_MIN});
    return tiles;
}

TEST(TileMap, FindsEveryEntryAcrossGrowthAndClearing) {
    const std::vector<TileCoord> tiles = spread_tiles();
    TileMap<std::size_t> map;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < tiles.size(); ++i) map[tiles[i]] = i;
        map[tiles[0]] = 99;  // a second write replaces
        EXPECT_EQ(map.size(), tiles.size());
        for (std::size_t i = 1; i < tiles.size(); ++i) {
            ASSERT_NE(map.find(tiles[i]), nullptr) << i;
            EXPECT_EQ(*map.find(tiles[i]), i);
        }
        EXPECT_EQ(*map.find(tiles[0]), 99u);
        EXPECT_FALSE(map.contains({1, 1}));
        map.clear();
        EXPECT_TRUE(map.empty());
        EXPECT_FALSE(map.contains(tiles[5]));
    }
}

TEST(TileSet, EqualAsSets) {
    const std::vector<TileCoord> tiles = spread_tiles();
    TileSet forward;
    TileSet backward;
    for (const TileCoord t : tiles) forward.insert(t);
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) backward.insert(*it);
    backward.insert(tiles[3]);  // again: no second entry
    EXPECT_EQ(forward, backward);
    backward.clear();
    backward.insert({0, 0});
    EXPECT_NE(forward, backward);
    EXPECT_NE((TileSet{{1, 2}, {3, 4}}), (TileSet{{1, 2}, {3, 5}}));
    EXPECT_EQ((TileSet{{1, 2}, {3, 4}}), (TileSet{{3, 4}, {1, 2}}));
}

}  // namespace

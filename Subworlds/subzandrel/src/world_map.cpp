// Tile queries over the active world map table.
#include "zandrel_subzandrel/world_map.hpp"

#include <cmath>

#include "engine/core/numeric.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace zandrel_subzandrel::world_map {

namespace {

namespace dim = zandrel_map_data::dimensions;

struct Codes {
    std::uint8_t ground;
    std::uint8_t object;
};

// Empty outside the grid, which the callers must handle. The table is fetched on every call, so a
// replaced table takes effect at once.
std::optional<Codes> codes_at(std::int32_t x, std::int32_t y) {
    const auto index = dim::tile_index(x, y);
    if (!index) return std::nullopt;
    const Table bytes = table();
    return Codes{bytes[dim::GROUND_LAYER_OFFSET + *index], bytes[dim::OBJECT_LAYER_OFFSET + *index]};
}

// Codes the standard legend does not define are treated as impassable rather than as grass.
bool ground_walkable(std::uint8_t code) { return code == GROUND_GRASS; }

}  // namespace

// Stricter than is_enterable: a tree blocks portal placement and exits, yet can be stepped onto.
bool is_walkable(std::int32_t x, std::int32_t y) {
    const auto codes = codes_at(x, y);
    return codes && ground_walkable(codes->ground) && codes->object == OBJECT_NONE;
}

bool is_enterable(std::int32_t x, std::int32_t y) {
    const auto codes = codes_at(x, y);
    return codes && ground_walkable(codes->ground) &&
           (codes->object == OBJECT_NONE || codes->object == OBJECT_TREE);
}

// Outside the world counts as tree here, while pace_at gives such a tile the plain pace of 1.
bool is_tree(std::int32_t x, std::int32_t y) {
    const auto codes = codes_at(x, y);
    return !codes || codes->object == OBJECT_TREE;
}

std::uint32_t pace_at(std::int32_t x, std::int32_t y) {
    const auto codes = codes_at(x, y);
    return codes && codes->object == OBJECT_TREE ? 4 : 1;
}

// Sums both ends because a step covers half of each tile: 2 between open tiles, 5 between open and
// tree, 8 between trees. With 14 step ticks and no mass, begin_paced_step makes these 14, 35 and
// 56 ticks.
std::uint32_t step_pace_sum(TileCoord from, TileCoord to) {
    return pace_at(from.x, from.y) + pace_at(to.x, to.y);
}

// An undefined code gives the same empty result as a tile outside the grid. The flags must agree
// with ground_walkable.
std::optional<GroundKind> ground_at(std::int32_t x, std::int32_t y) {
    const auto codes = codes_at(x, y);
    if (!codes) return std::nullopt;
    switch (codes->ground) {
        case GROUND_GRASS:
            return GroundKind{"grass", true};
        case GROUND_WATER:
            return GroundKind{"water", false};
        default:
            return std::nullopt;
    }
}

std::optional<std::string_view> object_at(std::int32_t x, std::int32_t y) {
    const auto codes = codes_at(x, y);
    if (!codes || codes->object != OBJECT_TREE) return std::nullopt;
    return std::string_view("tree");
}

// World positions are shifted by 100 from tile coordinates: tile 0 spans 100 to 101, with its
// centre at 100.5.
glm::vec2 tile_center(TileCoord tile) {
    // In double first so a tile far outside the world rounds once, not twice.
    return {static_cast<float>(static_cast<double>(tile.x) + 100.5),
            static_cast<float>(static_cast<double>(tile.y) + 100.5)};
}

// Inverse of tile_center. Floor matters below 100: 99.5 gives -0.5 and so tile -1, where
// truncation would give tile 0. A plain cast of a float beyond the i32 range would be undefined.
TileCoord tile_of_position(glm::vec2 position) {
    return {engine::saturating_cast<std::int32_t>(std::floor(position.x - 100.0f)),
            engine::saturating_cast<std::int32_t>(std::floor(position.y - 100.0f))};
}

}  // namespace zandrel_subzandrel::world_map

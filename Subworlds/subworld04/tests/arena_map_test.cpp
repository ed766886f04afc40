// Arena maps built from small hand-made rooms (and the built-in world map where its edges matter), the
// slot of a position, the registry's slot allocation and the random open spot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zandrel_subworld04/arena_map.hpp"

namespace {

using namespace zandrel_subworld04;

// A world in which exactly the listed tiles hold trees.
TreeLookup trees_at(std::set<std::pair<std::int32_t, std::int32_t>> tiles) {
    // The lambda owns the set, so the lookup stays valid after this function returns.
    return [tiles = std::move(tiles)](std::int32_t x, std::int32_t y) { return tiles.contains({x, y}); };
}

const TreeLookup no_trees = [](std::int32_t, std::int32_t) { return false; };

// A square centred on its origin, with the name used as component id too. `value()` is applied
// directly because the helper is only given shapes expected to be accepted.
CollisionComponentGeometry square(float half, const std::string& name) {
    zandrel_content::derived::RuntimeComponentGeometry shape{
        name, name, {{-half, -half}, {half, -half}, {half, half}, {-half, half}}, {0, 1, 2, 0, 2, 3}};
    return CollisionComponentGeometry::from_geometry(std::move(shape)).value();
}

// Lists (column, row) pairs in the order of the cell list, so a comparison also checks that order.
std::vector<std::pair<std::int32_t, std::int32_t>> blocked_cells(const Subworld04Map& map) {
    std::vector<std::pair<std::int32_t, std::int32_t>> blocked;
    for (const MapCell& cell : map.cells) {
        if (cell.blocked) blocked.emplace_back(cell.column, cell.row);
    }
    return blocked;
}

// The lookup ignores its arguments, so room (7, 9) matters only as the numbers the map must
// remember. The expected centre is −260 × 4 = −1040 for slot 3.
TEST(ArenaMap, ATreelessRoomIsOpenGroundClosedByFourWalls) {
    const Subworld04Map map = Subworld04Map::from_room(3, 7, 9, no_trees);
    const float x0 = -1040.0f;
    EXPECT_EQ(map.center, glm::vec2(x0, 0.0f));
    EXPECT_EQ(map.slot, 3);
    EXPECT_EQ(map.room_x, 7u);
    EXPECT_EQ(map.room_y, 9u);
    ASSERT_EQ(map.cells.size(), 92u * 52u);
    EXPECT_TRUE(map.trees.empty());
    EXPECT_TRUE(blocked_cells(map).empty());
    // Row 0 is the northern edge; column c of row r is entry c + 92 r.
    EXPECT_EQ(map.cells.front(), (MapCell{0, 0, {x0 - 45.5f, 25.5f}, false}));
    // Column 5 and row 2 differ, so swapping the two in the index or the position would show.
    EXPECT_EQ(map.cells[5 + 92 * 2], (MapCell{5, 2, {x0 - 40.5f, 23.5f}, false}));
    EXPECT_EQ(map.cells.back(), (MapCell{91, 51, {x0 + 45.5f, -25.5f}, false}));

    // A tree shape is passed although the map has no trees, to show that it adds no entries by
    // itself.
    const auto catalog = map.collision_catalog({square(1.0f, "trunk")});
    ASSERT_TRUE(catalog.has_value());
    struct Wall {
        const char* name;
        glm::vec2 position;
        glm::vec2 half_extents;
    };
    // The wall centres lie 1 m outside the grid's edges: 46 + 1 = 47 and 26 + 1 = 27. The long
    // half extents are 26 + 2 = 28 and 46 + 2 = 48.
    const Wall walls[] = {
        {"arena3_wall_west", {x0 - 47.0f, 0.0f}, {1.0f, 28.0f}},
        {"arena3_wall_east", {x0 + 47.0f, 0.0f}, {1.0f, 28.0f}},
        {"arena3_wall_north", {x0, 27.0f}, {48.0f, 1.0f}},
        {"arena3_wall_south", {x0, -27.0f}, {48.0f, 1.0f}},
    };
    ASSERT_EQ(catalog->size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const PlacedCollisionGeometry& entry = (*catalog)[i];
        const Wall& wall = walls[i];
        EXPECT_EQ(entry.name, wall.name);
        EXPECT_EQ(entry.geometry.geometry.name, wall.name);
        EXPECT_EQ(entry.position, wall.position) << wall.name;
        const float a = wall.half_extents.x;
        const float b = wall.half_extents.y;
        EXPECT_EQ(entry.geometry.geometry.vertices,
                  (std::vector<glm::vec2>{{-a, -b}, {a, -b}, {a, b}, {-a, b}}))
            << wall.name;
        EXPECT_EQ(entry.geometry.geometry.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}))
            << wall.name;
    }
}

// The fourth listed tile, (45, 13), belongs to the room to the west and must be left out. The
// tiles are listed out of order, so the order of the trees has to come from the map's own scan.
TEST(ArenaMap, TreesBlockTheirCellsAndBecomeCollidersInRoomOrder) {
    // Room (2, 1) starts at world tile (46, 13). Trees on its tiles (5, 0), (0, 12) and (0, 0).
    const Subworld04Map map =
        Subworld04Map::from_room(0, 2, 1, trees_at({{46 + 5, 13}, {46, 13 + 12}, {46, 13}, {45, 13}}));
    const float x0 = -260.0f;
    // Southern tile row first, west to east within it.
    ASSERT_EQ(map.trees.size(), 3u);
    // Tile (0, 0) has its centre 2 m in from the south-west corner: −46 + 2 = −44 and −26 + 2 =
    // −24.
    EXPECT_EQ(map.trees[0].position, glm::vec2(x0 - 44.0f, -24.0f));
    EXPECT_EQ(map.trees[1].position, glm::vec2(x0 - 24.0f, -24.0f));
    // Tile row 12 is the northernmost: 4 × 12 + 2 − 26 = 24.
    EXPECT_EQ(map.trees[2].position, glm::vec2(x0 - 44.0f, 24.0f));

    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    for (std::int32_t row = 0; row < 52; ++row) {
        for (std::int32_t column = 0; column < 92; ++column) {
            // A tile covers four columns and four rows. Southern tile row 0 maps to the last cell
            // rows, 48 to 51, and tile row 12 to cell rows 0 to 3.
            const bool tile_00 = column <= 3 && row >= 48;
            const bool tile_50 = column >= 20 && column <= 23 && row >= 48;
            const bool tile_0_12 = column <= 3 && row <= 3;
            if (tile_00 || tile_50 || tile_0_12) expected.emplace_back(column, row);
        }
    }
    EXPECT_EQ(blocked_cells(map), expected);

    // Every component of the tree shape at every tree, sharing the tree's id, then the walls.
    const auto catalog = map.collision_catalog({square(1.0f, "trunk"), square(2.0f, "crown")});
    ASSERT_TRUE(catalog.has_value());
    ASSERT_EQ(catalog->size(), 3u * 2u + 4u);
    const char* names[] = {"arena0_tree_0", "arena0_tree_0", "arena0_tree_1",   "arena0_tree_1",
                           "arena0_tree_2", "arena0_tree_2", "arena0_wall_west"};
    // Three trees with two components make six entries, so the seventh is the first wall.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ((*catalog)[i].name, names[i]) << i;
    // Entry 3 is the second component of tree 1, which shows that the components vary faster than
    // the trees.
    EXPECT_EQ((*catalog)[3].position, map.trees[1].position);
    EXPECT_EQ((*catalog)[3].geometry, square(2.0f, "crown"));
}

TEST(ArenaMap, RoomsBeyondTheWorldReadAsAllTrees) {
    // The built-in map answers "tree" outside the world; room indices far out must not overflow.
    for (const auto& [x, y] : {std::pair<std::uint32_t, std::uint32_t>{100, 0}, {UINT32_MAX, UINT32_MAX}}) {
        // Uses the overload without a lookup, so the built-in world map answers. The largest
        // 32-bit index exercises the saturation to a tile outside the world.
        const Subworld04Map map = Subworld04Map::from_room(1, x, y);
        EXPECT_EQ(map.trees.size(), 23u * 13u) << x << ", " << y;
        EXPECT_TRUE(
            std::all_of(map.cells.begin(), map.cells.end(), [](const MapCell& c) { return c.blocked; }));
    }
}

// Covers centres, borders, both ends of the slot range and NaN in either coordinate. Slot 0
// reaches from x = −390 to −130, but neither end belongs to it.
TEST(ArenaSlotAt, FindsTheSlotWhoseSquareHoldsThePosition) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        glm::vec2 position;
        std::optional<std::uint16_t> slot;
    };
    // The last slot, 65535, has its centre at −260 × 65536. The case at −260 × 65538 would be slot
    // 65537, beyond the 16-bit range.
    const Case cases[] = {
        {{-260.0f, 0.0f}, 0},
        {{-260.0f, 130.0f}, 0},
        {{-260.0f, -130.0f}, 0},
        {{-260.0f, 130.5f}, std::nullopt},
        {{-390.0f, 0.0f}, 1},  // the border between slots 0 and 1 belongs to 1
        {{-389.9f, 0.0f}, 0},
        {{-130.0f, 0.0f}, std::nullopt},
        {{-129.0f, 0.0f}, std::nullopt},
        {{150.0f, 40.0f}, std::nullopt},  // the Overworld
        {{-260.0f * 65536.0f, 0.0f}, 65535},
        {{-260.0f * 65538.0f, 0.0f}, std::nullopt},
        {{nan, 0.0f}, std::nullopt},
        {{-260.0f, nan}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arena_slot_at(c.position), c.slot) << c.position.x << ", " << c.position.y;
    }
}

// A map without cells or trees is enough for the registry tests, since filing depends on the slot
// alone. `room_x` serves as a mark to tell two maps of the same slot apart.
Subworld04Map bare(std::uint16_t slot, std::uint32_t room_x = 0) {
    Subworld04Map map;
    map.slot = slot;
    map.room_x = room_x;
    return map;
}

TEST(Arenas, FilesMapsBySlotAndHandsOutTheLowestFreeOne) {
    Arenas arenas;
    EXPECT_EQ(arenas.free_slot(), 0);
    // Inserted out of order and with slot 2 missing, so the answer 2 must come from finding the
    // gap and not from the number of maps.
    for (const std::uint16_t slot : std::initializer_list<std::uint16_t>{3, 0, 1}) arenas.insert(bare(slot));
    EXPECT_EQ(arenas.free_slot(), 2);
    EXPECT_TRUE(arenas.contains(3));
    EXPECT_FALSE(arenas.contains(2));

    arenas.insert(bare(3, 42));  // replaces
    ASSERT_NE(arenas.get(3), nullptr);
    EXPECT_EQ(arenas.get(3)->room_x, 42u);
    EXPECT_EQ(arenas.maps().size(), 3u);

    const auto removed = arenas.remove(0);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->slot, 0);
    // Removing a slot a second time finds nothing and reports that instead of failing.
    EXPECT_FALSE(arenas.remove(0).has_value());
    EXPECT_EQ(arenas.get(0), nullptr);
    // Slots 0 and 2 are both free now, and the lower one must be given.
    EXPECT_EQ(arenas.free_slot(), 0);
}

TEST(Arenas, AFullRegistryAnswers65535WhetherOrNotItIsTaken) {
    Arenas arenas;
    // Fills slots 0 to 65534 and leaves 65535 free, the first of the two states in which the
    // answer is 65535.
    for (std::uint32_t slot = 0; slot < 65535; ++slot) arenas.insert(bare(static_cast<std::uint16_t>(slot)));
    EXPECT_EQ(arenas.free_slot(), 65535);
    EXPECT_FALSE(arenas.contains(65535));
    arenas.insert(bare(65535));
    EXPECT_EQ(arenas.free_slot(), 65535);
    EXPECT_TRUE(arenas.contains(65535)) << "the caller's check that keeps slot 65535 from being overwritten";
}

// Slot 2 is inserted before slot 0, and slot 1 is left out, so insertion order and slot order
// differ. Arena 0 contributes four walls, and arena 2 one tree and four walls.
TEST(Arenas, GathersCollidersInSlotOrder) {
    Arenas arenas;
    arenas.insert(Subworld04Map::from_room(2, 0, 0, trees_at({{0, 0}})));
    arenas.insert(Subworld04Map::from_room(0, 0, 0, no_trees));
    const auto catalog = arenas.collision_catalog({square(1.0f, "trunk")});
    ASSERT_TRUE(catalog.has_value());
    std::vector<std::string> names;
    for (const auto& entry : *catalog) names.push_back(entry.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"arena0_wall_west", "arena0_wall_east", "arena0_wall_north",
                                        "arena0_wall_south", "arena2_tree_0", "arena2_wall_west",
                                        "arena2_wall_east", "arena2_wall_north", "arena2_wall_south"}));
    // No arenas is a success with an empty list; `value()` would not be usable on an error.
    EXPECT_TRUE(Arenas{}.collision_catalog({square(1.0f, "trunk")}).value().empty());
}

TEST(OpenGround, PicksAFreeCellAwayFromTreesAndEdgesBySeed) {
    // Trees on the whole southern tile row of the room.
    std::set<std::pair<std::int32_t, std::int32_t>> southern_row;
    for (std::int32_t n = 0; n < 23; ++n) southern_row.insert({n, 0});
    const Subworld04Map map = Subworld04Map::from_room(0, 0, 0, trees_at(southern_row));
    // Many seeds are tried because each one checks a single pick; the limits must hold for every
    // pick.
    for (std::uint64_t seed = 0; seed < 500; ++seed) {
        const auto spot = map.open_ground_position(seed, 1);
        ASSERT_TRUE(spot.has_value());
        // The exact comparison of floats works because the answer is a cell's own stored centre,
        // not a recomputed position.
        const auto cell = std::find_if(map.cells.begin(), map.cells.end(),
                                       [&](const MapCell& c) { return c.center == *spot; });
        ASSERT_NE(cell, map.cells.end());
        EXPECT_GE(cell->column, 1) << seed;
        EXPECT_LE(cell->column, 90) << seed;
        EXPECT_GE(cell->row, 1) << seed;
        // A square of clearance 1 around row 47 would reach the trees in row 48, so row 46 is the
        // last that qualifies.
        EXPECT_LE(cell->row, 46) << seed << ": the tree rows 48 to 51 and the row next to them are excluded";
        EXPECT_EQ(map.open_ground_position(seed, 1), spot) << "the same seed gives the same cell";
    }
}

// Ties the exact pick to the seed: place 2063 is 22 × 92 + 39, and the centre of that cell is (−46
// + 39.5, 26 − 22.5) from the slot's centre.
TEST(OpenGround, CandidatesDependOnClearanceAndTheSeedPicksByTheMix) {
    const Subworld04Map open = Subworld04Map::from_room(0, 0, 0, no_trees);
    // Every cell is a candidate; seed 0 mixes to 0xE220A8397B1DCDAF, which is 2063 modulo 4784: column 39,
    // row 22.
    EXPECT_EQ(open.open_ground_position(0, -1), glm::vec2(-260.0f - 6.5f, 3.5f));
    // On a treeless map clearance 0 admits every cell as well, so both paths choose among 4784
    // cells and must agree.
    EXPECT_EQ(open.open_ground_position(0, 0), open.open_ground_position(0, -5));
    // The square must fit inside the grid: 2 × 25 + 1 rows do, 2 × 26 + 1 do not.
    EXPECT_TRUE(open.open_ground_position(7, 25).has_value());
    EXPECT_FALSE(open.open_ground_position(7, 26).has_value());
    // Twice this clearance does not fit in 32 bits, so the size check has to be done in a wider
    // type.
    EXPECT_FALSE(open.open_ground_position(7, INT32_MAX).has_value());

    const Subworld04Map forest = Subworld04Map::from_room(0, 100, 100);  // beyond the world: all trees
    EXPECT_FALSE(forest.open_ground_position(7, 0).has_value());
    EXPECT_TRUE(forest.open_ground_position(7, -1).has_value())
        << "a negative clearance admits blocked cells";
}

// The pick walked the whole square around every cell; the answers must stay the ones of that walk.
std::optional<glm::vec2> open_ground_by_walking(const Subworld04Map& map, std::uint64_t seed,
                                                std::int32_t clearance) {
    // 64-bit sizes let the edge tests below add or subtract the largest clearance without
    // overflow.
    const std::int64_t columns = map.width;
    const std::int64_t rows = map.height;
    if (map.cells.size() != static_cast<std::size_t>(columns * rows)) return std::nullopt;
    std::vector<std::size_t> candidates;
    // Candidates are gathered in cell order, the order the counted version uses, so the same
    // remainder means the same cell in both.
    for (std::size_t i = 0; i < map.cells.size(); ++i) {
        const std::int64_t column = static_cast<std::int64_t>(i) % columns;
        const std::int64_t row = static_cast<std::int64_t>(i) / columns;
        bool free = true;
        // For a negative clearance the whole check is skipped and blocked cells become candidates
        // too.
        if (clearance >= 0) {
            // The edges are tested before the walk, whose loops run only while `free` holds;
            // otherwise the index could leave the cell list.
            free = column - clearance >= 0 && column + clearance < columns && row - clearance >= 0 &&
                   row + clearance < rows;
            for (std::int64_t r = row - clearance; free && r <= row + clearance; ++r)
                for (std::int64_t c = column - clearance; free && c <= column + clearance; ++c)
                    free = !map.cells[static_cast<std::size_t>(c + columns * r)].blocked;
        }
        if (free) candidates.push_back(i);
    }
    if (candidates.empty()) return std::nullopt;
    // This must stay the same mix as in `open_ground_position`; with a different one the two would
    // disagree although their candidates match.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z = z ^ (z >> 31);
    return map.cells[candidates[z % candidates.size()]].center;
}

// Compares the table-based pick with the plain walk over many maps, clearances and seeds. Both
// must also agree on when there is no answer.
TEST(OpenGround, CountedSquaresPickWhatWalkingEverySquarePicks) {
    // Scattered trees (a tile in about every fifth), the built-in world's rooms, an odd-sized grid whose
    // cells were blocked by hand, and one whose cell list does not match its size.
    std::set<std::pair<std::int32_t, std::int32_t>> scattered;
    for (std::int32_t n = 0; n < 23; ++n)
        for (std::int32_t k = 0; k < 13; ++k)
            if ((n * 7 + k * 3) % 5 == 0) scattered.insert({n, k});
    std::vector<Subworld04Map> maps{Subworld04Map::from_room(0, 0, 0, trees_at(scattered)),
                                    Subworld04Map::from_room(3, 1, 2), Subworld04Map::from_room(0, 4, 7),
                                    Subworld04Map::from_room(0, 0, 0, no_trees)};
    Subworld04Map odd;
    // On 7 × 5 cells clearance 2 just fits, as 2 × 2 + 1 = 5 rows, and leaves only row 2 with
    // columns 2 to 4 as possible centres.
    odd.width = 7;
    odd.height = 5;
    // The rule blocks cells (3, 1), (1, 3) and (5, 3), a pattern not made of 4 × 4 blocks. Each
    // centre is simply (column, row), so differing picks cannot compare equal.
    for (std::int32_t row = 0; row < 5; ++row)
        for (std::int32_t column = 0; column < 7; ++column)
            odd.cells.push_back(MapCell{column, row, {float(column), float(row)}, (column * row) % 4 == 3});
    maps.push_back(odd);
    Subworld04Map mismatched = odd;
    // 34 cells for a 7 × 5 grid: both versions must refuse at every clearance, negative ones
    // included.
    mismatched.cells.pop_back();
    maps.push_back(mismatched);

    for (std::size_t m = 0; m < maps.size(); ++m) {
        // 25 is the largest clearance that fits 52 rows and 26 the first that does not. The two
        // extremes check the arithmetic at the ends of the 32-bit range.
        for (const std::int32_t clearance : {-7, -1, 0, 1, 2, 3, 5, 12, 25, 26, INT32_MAX, INT32_MIN}) {
            // The largest seed makes the first addition of the mix wrap around, which is well
            // defined for unsigned numbers.
            for (const std::uint64_t seed : std::vector<std::uint64_t>{0, 1, 2, 977, 123456789, UINT64_MAX}) {
                EXPECT_EQ(maps[m].open_ground_position(seed, clearance),
                          open_ground_by_walking(maps[m], seed, clearance))
                    << "map " << m << ", clearance " << clearance << ", seed " << seed;
            }
        }
    }
}

}  // namespace

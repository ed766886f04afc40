// Building arena maps from rooms, their collision entries, random open ground and the slot registry.
#include "zandrel_subworld04/arena_map.hpp"

#include <cmath>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "engine/core/numeric.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_subworld04 {

namespace {

// Turns a room of 23 × 13 tiles into an arena grid and answers questions about the result.
// `from_room` lays out the cells first, then marks those under each tree as blocked and records
// the tree's centre. `collision_catalog` later places the tree shape at those centres and adds the
// walls, while `open_ground_position` works from the blocked marks alone to choose a spot.
// `slot_center_x` decides where a slot lies and `arena_slot_at` inverts it. The registry keys maps
// by slot, so its colliders come out in slot order.
constexpr std::int64_t kRoomWidthTiles = 23;
constexpr std::int64_t kRoomHeightTiles = 13;
constexpr std::int64_t kCellsPerTile = 4;

float slot_center_x(std::uint16_t slot) { return -kSlotSize * static_cast<float>(slot) - kSlotSize; }

// The 64-bit product cannot overflow for a 32-bit room index, and a double holds it exactly: the
// largest, 4294967295 × 23 + 22, is about 9.9e10. Room 2 with offset 5 gives tile 51.
std::int32_t world_tile(std::int64_t room, std::int64_t tiles_per_room, std::int64_t offset) {
    // Rooms far outside the world saturate to a tile outside it, which reads as a tree.
    return engine::saturating_cast<std::int32_t>(static_cast<double>(room * tiles_per_room + offset));
}

struct Wall {
    const char* name;
    glm::vec2 offset;
    glm::vec2 half_extents;
};

// Builds a rectangle around its own origin and leaves the placement to the entry's position. The
// same id serves as component id, shape name and entry name.
engine::Result<PlacedCollisionGeometry, RegionGeometryError> wall_entry(const Subworld04Map& map,
                                                                        const Wall& wall) {
    const std::string id = fmt::format("arena{}_wall_{}", map.slot, wall.name);
    const float a = wall.half_extents.x;
    const float b = wall.half_extents.y;
    zandrel_content::derived::RuntimeComponentGeometry shape;
    shape.component_id = id;
    shape.name = id;
    shape.vertices = {{-a, -b}, {a, -b}, {a, b}, {-a, b}};
    // Two triangles that share the diagonal from (−a, −b) to (a, b), both wound counter-clockwise.
    shape.indices = {0, 1, 2, 0, 2, 3};
    auto geometry = CollisionComponentGeometry::from_geometry(std::move(shape));
    if (!geometry) return engine::Err(geometry.error());
    return PlacedCollisionGeometry{id, std::move(*geometry), map.center + wall.offset};
}

}  // namespace

Subworld04Map Subworld04Map::from_room(std::uint16_t slot, std::uint32_t room_x, std::uint32_t room_y) {
    return from_room(slot, room_x, room_y, [](std::int32_t x, std::int32_t y) {
        return zandrel_subzandrel::world_map::is_tree(x, y);
    });
}

Subworld04Map Subworld04Map::from_room(std::uint16_t slot, std::uint32_t room_x, std::uint32_t room_y,
                                       const TreeLookup& is_tree) {
    Subworld04Map map;
    const float x0 = slot_center_x(slot);
    map.center = glm::vec2{x0, 0.0f};
    map.room_x = room_x;
    map.room_y = room_y;
    map.slot = slot;
    map.cells.reserve(kWidth * kHeight);
    for (std::int32_t row = 0; row < static_cast<std::int32_t>(kHeight); ++row) {
        for (std::int32_t column = 0; column < static_cast<std::int32_t>(kWidth); ++column) {
            // x0 − 46 is the grid's west edge and 26 its north edge, with half a metre added to
            // reach the cell's middle. Column 5 of row 2 lies at (x0 − 40.5, 23.5).
            const glm::vec2 center{x0 - 46.0f + static_cast<float>(column) + 0.5f,
                                   26.0f - (static_cast<float>(row) + 0.5f)};
            map.cells.push_back(MapCell{column, row, center, false});
        }
    }
    // Going south to north, then west to east, fixes the order of `trees`, and with it the index
    // in each tree's collider id.
    for (std::int64_t k = 0; k < kRoomHeightTiles; ++k) {
        for (std::int64_t n = 0; n < kRoomWidthTiles; ++n) {
            if (!is_tree(world_tile(room_x, kRoomWidthTiles, n), world_tile(room_y, kRoomHeightTiles, k)))
                continue;
            // Each tile is 4 m wide, so its centre is 2 m in from its west and south edges: tile
            // (5, 0) gives (x0 − 24, −24).
            map.trees.push_back(ArenaTree{
                {x0 - 46.0f + static_cast<float>(4 * n) + 2.0f, static_cast<float>(4 * k) + 2.0f - 26.0f}});
            // Tile row 0 is the room's southern edge, which is the grid's last rows.
            const std::int64_t last_row = static_cast<std::int64_t>(kHeight) - 1 - kCellsPerTile * k;
            // Tile row 0 covers cell rows 48 to 51 and tile row 12 covers rows 0 to 3. Since 13 ×
            // 4 = 52 and 23 × 4 = 92, the index stays inside `cells`.
            for (std::int64_t row = last_row - (kCellsPerTile - 1); row <= last_row; ++row) {
                for (std::int64_t column = kCellsPerTile * n; column < kCellsPerTile * (n + 1); ++column) {
                    map.cells[static_cast<std::size_t>(column + static_cast<std::int64_t>(kWidth) * row)]
                        .blocked = true;
                }
            }
        }
    }
    return map;
}

engine::Result<std::vector<PlacedCollisionGeometry>, RegionGeometryError> Subworld04Map::collision_catalog(
    const std::vector<CollisionComponentGeometry>& tree) const {
    std::vector<PlacedCollisionGeometry> entries;
    entries.reserve(trees.size() * tree.size() + 4);
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const std::string id = fmt::format("arena{}_tree_{}", slot, i);
        for (const CollisionComponentGeometry& component : tree) {
            entries.push_back(PlacedCollisionGeometry{id, component, trees[i].position});
        }
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Each wall is 2 m thick and its inner face lies exactly on the grid's edge. The extra 2 m on
    // the long half extents makes neighbouring walls overlap at the corners, so no gap is left:
    // for 92 × 52 the half lengths are 28 and 48.
    const Wall walls[] = {
        {"west", {-w / 2.0f - 1.0f, 0.0f}, {1.0f, h / 2.0f + 2.0f}},
        {"east", {w / 2.0f + 1.0f, 0.0f}, {1.0f, h / 2.0f + 2.0f}},
        {"north", {0.0f, h / 2.0f + 1.0f}, {w / 2.0f + 2.0f, 1.0f}},
        {"south", {0.0f, -h / 2.0f - 1.0f}, {w / 2.0f + 2.0f, 1.0f}},
    };
    for (const Wall& wall : walls) {
        auto entry = wall_entry(*this, wall);
        // The tree entries gathered so far are dropped with the error; no partial list is
        // returned.
        if (!entry) return engine::Err(entry.error());
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::optional<glm::vec2> Subworld04Map::open_ground_position(std::uint64_t seed,
                                                             std::int32_t clearance) const {
    // Signed 64-bit sizes keep 2 × reach + 1 from overflowing even for the largest 32-bit
    // clearance.
    const std::int64_t columns = width;
    const std::int64_t rows = height;
    // The cell list is the grid only when it holds exactly width × height cells; otherwise nothing is
    // known about the neighbours, and no cell is offered.
    if (cells.size() != static_cast<std::size_t>(columns * rows)) return std::nullopt;
    // One SplitMix64 step, with unsigned wrap-around as part of it. It spreads neighbouring seeds,
    // which a plain modulo would map to neighbouring cells.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z = z ^ (z >> 31);
    const std::int64_t reach = clearance;
    if (reach < 0) {
        // A grid of zero size passes the size check above, and the modulo below would then divide
        // by zero.
        if (cells.empty()) return std::nullopt;
        return cells[z % cells.size()].center;
    }
    // The square must fit inside the grid.
    if (2 * reach + 1 > columns || 2 * reach + 1 > rows) return std::nullopt;

    // Blocked cells counted over every rectangle from the grid's corner, so that a square's count costs
    // four look-ups instead of a walk over the square: a spawn asks for a wide clearance on a large map.
    // Entry c + (columns + 1) × r counts the cells left of column c and above row r.
    const std::int64_t stride = columns + 1;
    // The extra first row and column stay zero, so squares touching the north or west edge need no
    // special case.
    std::vector<std::int64_t> blocked_before(static_cast<std::size_t>(stride * (rows + 1)), 0);
    std::int64_t* const sums = blocked_before.data();
    for (std::int64_t row = 0; row < rows; ++row) {
        const MapCell* const cell_row = cells.data() + columns * row;
        const std::int64_t* const above = sums + stride * row;
        std::int64_t* const here = sums + stride * (row + 1);
        // `in_row` counts the blocked cells of this row so far; adding the total from the row
        // above gives the whole rectangle up to this cell.
        std::int64_t in_row = 0;
        for (std::int64_t column = 0; column < columns; ++column) {
            in_row += cell_row[column].blocked ? 1 : 0;
            here[column + 1] = above[column + 1] + in_row;
        }
    }
    // Row by row, the squares' counts for every column of the row, written into `free` (1 when free).
    const std::int64_t side = 2 * reach + 1;
    std::vector<std::uint8_t> free(static_cast<std::size_t>(columns), 0);
    // Requires reach <= row < rows − reach; any other row would read outside the table. Only the
    // columns from `reach` to columns − reach − 1 are rewritten, the same range the final scan
    // reads.
    const auto free_in_row = [&](std::int64_t row) {
        const std::int64_t* const top = sums + stride * (row - reach);
        const std::int64_t* const bottom = sums + stride * (row - reach + side);
        std::size_t found = 0;
        for (std::int64_t c0 = 0; c0 + side <= columns; ++c0) {
            // Take the rectangle to the south-east corner, subtract the parts west and north of
            // the square, and add back the corner subtracted twice. With reach 1, row 1 and c0 = 0
            // this counts rows 0 to 2 of columns 0 to 2.
            const bool open = bottom[c0 + side] - bottom[c0] - top[c0 + side] + top[c0] == 0;
            free[static_cast<std::size_t>(c0 + reach)] = open ? 1 : 0;
            found += open ? 1 : 0;
        }
        return found;
    };
    // The candidates in cell order; the mix picks one by its place in that order.
    std::size_t count = 0;
    for (std::int64_t row = reach; row < rows - reach; ++row) count += free_in_row(row);
    if (count == 0) return std::nullopt;
    // Reducing by the number of candidates makes `wanted` a valid place among them; the zero count
    // had to be ruled out first.
    std::size_t wanted = z % count;
    // The second pass computes each row again because `free` holds a single row, which saves
    // storing a candidate list.
    for (std::int64_t row = reach; row < rows - reach; ++row) {
        const std::size_t in_row = free_in_row(row);
        // Skips a whole row at once. On a treeless 92-wide map with clearance 1 each row offers 90
        // cells, so place 100 skips row 1 and ends at place 10 of row 2, which is column 11.
        if (wanted >= in_row) {
            wanted -= in_row;
            continue;
        }
        for (std::int64_t column = reach; column < columns - reach; ++column) {
            if (!free[static_cast<std::size_t>(column)]) continue;
            if (wanted == 0) return cells[static_cast<std::size_t>(column + columns * row)].center;
            --wanted;
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> arena_slot_at(glm::vec2 position) {
    // Solves the slot's centre formula for the slot. At x = −390 the quotient is 0.5 and rounds up
    // to slot 1; at x = −130 it is −0.5 and rounds to −1, which is refused.
    const float s = engine::round_half_away_from_zero((-kSlotSize - position.x) / kSlotSize);
    // Written as a negation so that NaN is refused too. The range must be checked before the cast,
    // since converting an out-of-range float to an integer is undefined.
    if (!(s >= 0.0f && s <= 65535.0f)) return std::nullopt;
    const auto slot = static_cast<std::uint16_t>(s);
    const float half = kSlotSize / 2.0f;
    if (std::fabs(position.y) <= half && std::fabs(position.x - slot_center_x(slot)) <= half) return slot;
    return std::nullopt;
}

// The pointer refers to the map inside the registry. It survives insertions and removals of other
// slots, but not the removal of its own.
const Subworld04Map* Arenas::get(std::uint16_t slot) const {
    const auto found = maps_.find(slot);
    return found == maps_.end() ? nullptr : &found->second;
}

void Arenas::insert(Subworld04Map map) {
    const std::uint16_t slot = map.slot;
    maps_.insert_or_assign(slot, std::move(map));
}

std::optional<Subworld04Map> Arenas::remove(std::uint16_t slot) {
    const auto found = maps_.find(slot);
    if (found == maps_.end()) return std::nullopt;
    // The map is moved out before `erase` destroys its node.
    Subworld04Map map = std::move(found->second);
    maps_.erase(found);
    return map;
}

bool Arenas::contains(std::uint16_t slot) const { return maps_.contains(slot); }

std::uint16_t Arenas::free_slot() const {
    // Wider than a slot number, so that a registry holding all 65536 slots counts to 65536 instead
    // of wrapping to 0.
    std::uint32_t slot = 0;
    for (const auto& [taken, map] : maps_) {
        // Keys come in ascending order, so the first one that differs from the count reveals a
        // gap: slots 0, 1 and 3 stop at 2.
        if (taken != slot) break;
        ++slot;
    }
    return slot >= 65535 ? std::uint16_t{65535} : static_cast<std::uint16_t>(slot);
}

engine::Result<std::vector<PlacedCollisionGeometry>, RegionGeometryError> Arenas::collision_catalog(
    const std::vector<CollisionComponentGeometry>& tree) const {
    std::vector<PlacedCollisionGeometry> entries;
    for (const auto& [slot, map] : maps_) {
        auto own = map.collision_catalog(tree);
        // One failing arena discards what the earlier ones contributed.
        if (!own) return engine::Err(own.error());
        // The first arena's list becomes the answer as it is; later ones are moved onto its end.
        if (entries.empty()) {
            entries = std::move(*own);
        } else {
            entries.insert(entries.end(), std::make_move_iterator(own->begin()),
                           std::make_move_iterator(own->end()));
        }
    }
    // An empty registry gives an empty list, not an error.
    return entries;
}

}  // namespace zandrel_subworld04

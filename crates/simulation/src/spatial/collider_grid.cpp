// The world collider grid: filing placed colliders by cell and gathering the ones near a box.
#include "zandrel_simulation/spatial/collider_grid.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.hpp"

namespace zandrel_simulation {

namespace {

// Query results are usually a handful of indices; below this size an insertion sort beats the general one.
constexpr std::size_t kInsertionSortLimit = 21;

// Sorts in place. For 5, 2, 9 the insertion branch shifts 5 right, puts 2 in front and leaves 9
// alone. Equal indices end up adjacent, which `candidates` needs to drop duplicates.
void sort_ascending(std::vector<std::uint32_t>& values) {
    if (values.size() < kInsertionSortLimit) {
        for (std::size_t i = 1; i < values.size(); ++i) {
            const std::uint32_t value = values[i];
            std::size_t j = i;
            for (; j > 0 && values[j - 1] > value; --j) values[j] = values[j - 1];
            values[j] = value;
        }
    } else {
        std::sort(values.begin(), values.end());
    }
}

}  // namespace

// Shared edges count: boxes spanning 0 to 1 and 1 to 2 on x touch if their y ranges meet. A NaN
// bound fails its comparison, so the answer is false.
bool Aabb::touches(const Aabb& other) const {
    return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y && other.min.y <= max.y;
}

std::size_t GridCellHash::operator()(const GridCell& cell) const noexcept {
    // The casts to 32 unsigned bits keep a negative row from sign-extending over the column's
    // half: row -1 becomes 0xFFFFFFFF in the low half only, so each cell has its own key.
    const std::uint64_t packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cell.column)) << 32) |
                                 static_cast<std::uint32_t>(cell.row);
    return std::hash<std::uint64_t>{}(packed);
}

// Flooring, unlike truncation, keeps cells equally wide across zero: half a cell below zero lands
// in cell -1, not 0. Saturation holds far-off coordinates at the int32 limits.
GridCell WorldColliderGrid::cell_of(glm::vec2 point) {
    return GridCell{engine::saturating_cast<std::int32_t>(std::floor(point.x / kCellSize)),
                    engine::saturating_cast<std::int32_t>(std::floor(point.y / kCellSize))};
}

// Files each collider under every cell its box covers. Filing and querying both use `cell_of`, so
// a box and a query that touch share at least one cell; changing one side alone would lose
// colliders.
WorldColliderGrid WorldColliderGrid::from_catalog(
    const zandrel_content::derived::WorldCollisionGeometryCatalog& catalog) {
    WorldColliderGrid grid;
    grid.bounds.reserve(catalog.geometries.size());
    std::uint32_t index = 0;
    for (const auto& entry : catalog.geometries) {
        std::optional<Aabb> box;
        bool finite = true;
        for (const glm::vec2& vertex : entry.geometry.geometry.vertices) {
            const glm::vec2 placed = vertex + entry.position;
            if (!std::isfinite(placed.x) || !std::isfinite(placed.y)) {
                finite = false;
                break;
            }
            if (!box) {
                box = Aabb{placed, placed};
            } else {
                box->min = glm::vec2{std::min(box->min.x, placed.x), std::min(box->min.y, placed.y)};
                box->max = glm::vec2{std::max(box->max.x, placed.x), std::max(box->max.y, placed.y)};
            }
        }
        // Earlier vertices may already have started a box, and a partial one would not cover the
        // whole shape, so it is discarded.
        if (!finite) box.reset();
        // An empty entry is pushed too, because `bounds[i]` must match `catalog.geometries[i]`.
        // Colliders without a box are never filed in a cell.
        grid.bounds.push_back(box);
        if (box) {
            const GridCell low = cell_of(box->min);
            const GridCell high = cell_of(box->max);
            // 64-bit loop counters: a cell range may end at the i32 maximum.
            for (std::int64_t row = low.row; row <= high.row; ++row) {
                for (std::int64_t column = low.column; column <= high.column; ++column) {
                    grid.cells[GridCell{static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)}]
                        .push_back(index);
                }
            }
        }
        ++index;
    }
    return grid;
}

void WorldColliderGrid::candidates(const Aabb& query, std::vector<std::uint32_t>& out) const {
    out.clear();
    const auto gather = [&](const std::vector<std::uint32_t>& filed) {
        for (const std::uint32_t index : filed) {
            // Sharing a cell is only a coarse match, so the boxes themselves are compared before
            // an index is kept.
            if (index >= bounds.size() || !bounds[index]) continue;
            if (query.touches(*bounds[index])) out.push_back(index);
        }
    };
    if (!cells.empty()) {
        const GridCell low = cell_of(query.min);
        const GridCell high = cell_of(query.max);
        // Both ends are inclusive: columns 3 to 5 make 3. Widening before the subtraction avoids
        // int32 overflow when the ends were saturated.
        const std::int64_t columns = std::int64_t{high.column} - low.column + 1;
        const std::int64_t rows = std::int64_t{high.row} - low.row + 1;
        const auto filed_cells = static_cast<std::int64_t>(cells.size());
        // Each side is checked first so that the product cannot overflow.
        if (columns > filed_cells || rows > filed_cells || columns * rows > filed_cells) {
            // A query wider than the filed cells (a far-flung or huge box) walks the filed cells instead of
            // the range; sorting below makes the answer the same either way.
            for (const auto& [cell, filed] : cells) {
                if (cell.column >= low.column && cell.column <= high.column && cell.row >= low.row &&
                    cell.row <= high.row) {
                    gather(filed);
                }
            }
        } else {
            for (std::int64_t row = low.row; row <= high.row; ++row) {
                for (std::int64_t column = low.column; column <= high.column; ++column) {
                    const auto found = cells.find(
                        GridCell{static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)});
                    if (found != cells.end()) gather(found->second);
                }
            }
        }
    }
    // A collider spanning several visited cells is gathered once for each, so 7, 2, 7 becomes 2,
    // 7. `std::unique` drops only adjacent repeats, hence the sort first.
    if (out.size() >= 2) {
        sort_ascending(out);
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
}

}  // namespace zandrel_simulation

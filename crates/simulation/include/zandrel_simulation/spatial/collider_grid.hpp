// Broad phase against the world's static colliders: boxes around point sets and a grid of 4 m cells
// that files every placed collider under the cells its box touches.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "zandrel_content/derived/collision.hpp"

namespace zandrel_simulation {

// An axis-aligned box in world metres. Only ever built from finite points, so min <= max per axis; it may
// be a single point or a segment.
struct Aabb {
    glm::vec2 min{0.0f, 0.0f};
    glm::vec2 max{0.0f, 0.0f};

    // The box spanned by `points`; empty for no points or as soon as one coordinate is not finite (the
    // rest of the sequence is then not read).
    template <class Points>
    static std::optional<Aabb> around(const Points& points);

    // Widens `box` to hold `p` (an empty box starts at `p`); false, leaving `box` alone, when a coordinate
    // of `p` is not finite.
    static bool grow(std::optional<Aabb>& box, glm::vec2 p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        if (!box) {
            box = Aabb{p, p};
            return true;
        }
        box->min.x = p.x < box->min.x ? p.x : box->min.x;
        box->min.y = p.y < box->min.y ? p.y : box->min.y;
        box->max.x = p.x > box->max.x ? p.x : box->max.x;
        box->max.y = p.y > box->max.y ? p.y : box->max.y;
        return true;
    }

    // Overlap with touching included; any comparison with NaN counts as apart.
    bool touches(const Aabb& other) const;
    Aabb shifted(glm::vec2 offset) const { return Aabb{min + offset, max + offset}; }

    friend bool operator==(const Aabb&, const Aabb&) = default;
};

template <class Points>
std::optional<Aabb> Aabb::around(const Points& points) {
    std::optional<Aabb> box;
    for (const auto& point : points)
        if (!grow(box, glm::vec2{point.x, point.y})) return std::nullopt;
    return box;
}

// Column and row of a 4 m grid cell; cell (c, r) covers [4c, 4c + 4) × [4r, 4r + 4).
struct GridCell {
    std::int32_t column = 0;
    std::int32_t row = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

struct GridCellHash {
    std::size_t operator()(const GridCell& cell) const noexcept;
};

// Replaced whole whenever the world catalog changes, never edited, so its indices always name entries of
// the catalog it was built from.
class WorldColliderGrid {
  public:
    static constexpr float kCellSize = 4.0f;

    // One box per catalog entry, in catalog order; empty for an entry without vertices or with a
    // non-finite placed vertex (its index still counts).
    std::vector<std::optional<Aabb>> bounds;
    // Catalog indices per cell, ascending, each once; cells holding nothing are absent.
    std::unordered_map<GridCell, std::vector<std::uint32_t>, GridCellHash> cells;

    // Files every cell of every box. Cannot fail; the entries are arena trees and walls, so boxes are
    // small. A box whose max lies on a cell border is filed in the cell beyond it too.
    static WorldColliderGrid from_catalog(
        const zandrel_content::derived::WorldCollisionGeometryCatalog& catalog);

    // Clears `out` and fills it with the indices of the entries whose boxes touch `query`, ascending and
    // unique. `out` is the caller's, reused between calls so that queries do not allocate.
    void candidates(const Aabb& query, std::vector<std::uint32_t>& out) const;

    // floor(coordinate / 4) per axis, saturating to i32; NaN gives 0.
    static GridCell cell_of(glm::vec2 point);
};

}  // namespace zandrel_simulation

// Arena maps: one Overworld room blown up four times into a 92 × 52 m fighting ground in its own slot west
// of the Overworld, with blocked cells and colliders under its trees and four walls around it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/result.hpp"
#include "zandrel_content/derived/collision.hpp"

namespace zandrel_subworld04 {

using zandrel_content::derived::CollisionComponentGeometry;
using zandrel_content::derived::PlacedCollisionGeometry;
using zandrel_content::derived::RegionGeometryError;

// Answers whether the Overworld tile (x, y) holds a tree; tiles outside the world count as trees.
using TreeLookup = std::function<bool(std::int32_t x, std::int32_t y)>;

// Side of an arena slot's square in metres; slot s is centred at (−260 × (s + 1), 0).
inline constexpr float kSlotSize = 260.0f;

struct MapCell {
    std::int32_t column = 0;  // 0..91, west to east
    std::int32_t row = 0;     // 0..51, north to south
    glm::vec2 center{0.0f, 0.0f};
    bool blocked = false;  // under a tree
    friend bool operator==(const MapCell&, const MapCell&) = default;
};

struct ArenaTree {
    glm::vec2 position{0.0f, 0.0f};  // centre of its 4 × 4-cell block
    friend bool operator==(const ArenaTree&, const ArenaTree&) = default;
};

struct Subworld04Map {
    static constexpr std::uint32_t kWidth = 92;
    static constexpr std::uint32_t kHeight = 52;

    std::vector<MapCell> cells;    // row by row from the north; column c of row r is entry c + 92 × r
    std::vector<ArenaTree> trees;  // by tile row from the south, then tile column from the west
    std::uint32_t room_x = 0;
    std::uint32_t room_y = 0;
    glm::vec2 center{0.0f, 0.0f};
    std::uint32_t width = kWidth;
    std::uint32_t height = kHeight;
    std::uint16_t slot = 0;

    // Reads the room's trees from the built-in world map. Cannot fail: a room outside the world reads as
    // all trees.
    static Subworld04Map from_room(std::uint16_t slot, std::uint32_t room_x, std::uint32_t room_y);
    // The same with another tree source (small hand-made maps in tests).
    static Subworld04Map from_room(std::uint16_t slot, std::uint32_t room_x, std::uint32_t room_y,
                                   const TreeLookup& is_tree);

    // Tree colliders ("arena{slot}_tree_{i}", one entry per component of `tree`, all sharing the tree's id)
    // followed by the west, east, north and south walls ("arena{slot}_wall_west", …), or the error of the
    // first wall whose geometry is refused.
    engine::Result<std::vector<PlacedCollisionGeometry>, RegionGeometryError> collision_catalog(
        const std::vector<CollisionComponentGeometry>& tree) const;

    // The centre of a pseudo-random cell whose (2c + 1)² square of cells lies inside the grid and is free of
    // trees; the same seed on the same map always gives the same cell. Negative clearance admits every cell,
    // blocked ones too. Nothing when no cell qualifies.
    std::optional<glm::vec2> open_ground_position(std::uint64_t seed, std::int32_t clearance) const;

    friend bool operator==(const Subworld04Map&, const Subworld04Map&) = default;
};

// The slot whose 260 m square holds (x, y), borders included (a border between two slots belongs to the
// higher slot); nothing east of x = −130, beyond |y| = 130 or past slot 65535.
std::optional<std::uint16_t> arena_slot_at(glm::vec2 position);

// The registry of arenas by slot, iterated in ascending slot order.
class Arenas {
  public:
    const Subworld04Map* get(std::uint16_t slot) const;
    // Files the map under its own slot, dropping any map that was there.
    void insert(Subworld04Map map);
    std::optional<Subworld04Map> remove(std::uint16_t slot);
    bool contains(std::uint16_t slot) const;
    bool empty() const { return maps_.empty(); }
    const std::map<std::uint16_t, Subworld04Map>& maps() const { return maps_; }

    // The lowest free slot from 0 to 65534, or 65535 when all of those are taken, whether or not 65535 is
    // taken too. The caller must check the answer with `contains` before filing a new arena there;
    // otherwise it would replace the arena in slot 65535.
    std::uint16_t free_slot() const;

    // Every arena's entries in ascending slot order, or the error of the first arena that fails.
    engine::Result<std::vector<PlacedCollisionGeometry>, RegionGeometryError> collision_catalog(
        const std::vector<CollisionComponentGeometry>& tree) const;

    friend bool operator==(const Arenas&, const Arenas&) = default;

  private:
    std::map<std::uint16_t, Subworld04Map> maps_;
};

}  // namespace zandrel_subworld04

// Byte forms of the tick's components, resources and messages.
#include "encoding.hpp"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <tuple>
#include <vector>

namespace sim_harness::encoding {

namespace {

// Flattens state into bytes that can be hashed or compared. A few primitive writers append
// integers, floats, text and entity ids, and the put() overloads build records from them,
// appending to the caller's buffer without clearing it. Lists carry their count first and optional
// values a presence byte, so that neighbouring fields cannot run into each other. The order of the
// writes is the format, so two states compare meaningfully only when encoded by the same code.
void put_tile(Bytes& out, wd::subworld::TileCoord tile) {
    // A negative coordinate wraps modulo 2^32, so -1 goes out as 0xFFFFFFFF.
    put_u32(out, static_cast<std::uint32_t>(tile.x));
    put_u32(out, static_cast<std::uint32_t>(tile.y));
}

void put_point(Bytes& out, glm::vec2 p) {
    put_f32(out, p.x);
    put_f32(out, p.y);
}

void put_flag(Bytes& out, bool pressed) { put_u8(out, pressed ? 1 : 0); }

}  // namespace

void put_u8(Bytes& out, std::uint8_t v) { out.push_back(v); }

void put_u32(Bytes& out, std::uint32_t v) {
    // Shifts put the lowest byte first whatever the machine's byte order: 0x01020304 goes out as
    // 04 03 02 01.
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

void put_u64(Bytes& out, std::uint64_t v) {
    put_u32(out, static_cast<std::uint32_t>(v));
    put_u32(out, static_cast<std::uint32_t>(v >> 32));
}

// Comparing bits is stricter than ==: 0.0 and -0.0 give different bytes, while a NaN matches
// another with the same bits.
void put_f32(Bytes& out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }

void put_text(Bytes& out, std::string_view text) {
    // Without the length, "ab" followed by "c" would give the same bytes as "a" followed by "bc".
    put_u64(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// The id itself is written, so two worlds agree only if they gave matching entities the same id.
void put_entity(Bytes& out, engine::Entity e) { put_u64(out, e.to_bits()); }

// For its exact type a plain overload wins over the header's template, so the intents below do not
// go through the wire codec.
void put(Bytes& out, const wd::input::MovementIntent& v) {
    put_f32(out, v.x);
    put_f32(out, v.y);
}
void put(Bytes& out, const wd::input::GazeIntent& v) {
    put_f32(out, v.x);
    put_f32(out, v.y);
}
void put(Bytes& out, const wd::input::AttackIntent& v) { put_flag(out, v.pressed); }
void put(Bytes& out, const wd::input::AttackSecondaryIntent& v) { put_flag(out, v.pressed); }
void put(Bytes& out, const wd::input::RunIntent& v) { put_flag(out, v.pressed); }
void put(Bytes& out, const wd::input::DashIntent& v) { put_flag(out, v.pressed); }
void put(Bytes& out, const wd::input::JumpIntent& v) { put_flag(out, v.pressed); }
void put(Bytes& out, const wd::input::FlyIntent& v) { put_flag(out, v.pressed); }
void put(Bytes& out, const wd::input::PortalIntent& v) { put_flag(out, v.pressed); }
void put(Bytes& out, const wd::input::DeathConfirmIntent& v) { put_flag(out, v.pressed); }

void put(Bytes& out, const wd::jump::VisionRadius& v) {
    put_u32(out, v.x);
    put_u32(out, v.y);
}

void put(Bytes& out, const zandrel_subzandrel::TileSet& v) {
    std::vector<wd::subworld::TileCoord> tiles;
    tiles.reserve(v.size());
    // Collected first because the set's own visiting order may depend on its history. Tiles (2, 1)
    // and (1, 5) go out as the count 2, then (1, 5), then (2, 1).
    v.for_each([&](wd::subworld::TileCoord tile) { tiles.push_back(tile); });
    std::sort(tiles.begin(), tiles.end(),
              [](const auto& a, const auto& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    put_u64(out, tiles.size());
    for (const auto& tile : tiles) put_tile(out, tile);
}

void put(Bytes& out, const zandrel_subzandrel::jump::OccupiedTiles& v) { put(out, v.tiles); }
void put(Bytes& out, const zandrel_subzandrel::jump::ReservedTiles& v) { put(out, v.tiles); }

void put(Bytes& out, const zandrel_content::derived::WorldCollisionGeometryCatalog& v) {
    put_u64(out, v.geometries.size());
    // Entries, vertices, indices and edges keep their stored order, so the same shapes listed in
    // another order count as a difference.
    for (const auto& entry : v.geometries) {
        put_text(out, entry.name);
        put_point(out, entry.position);
        const auto& g = entry.geometry.geometry;
        put_text(out, g.component_id);
        put_text(out, g.name);
        put_u64(out, g.vertices.size());
        for (const auto& p : g.vertices) put_point(out, p);
        put_u64(out, g.indices.size());
        for (const std::uint32_t i : g.indices) put_u32(out, i);
        put_u64(out, entry.geometry.boundary_edges.size());
        for (const auto& edge : entry.geometry.boundary_edges) {
            put_point(out, edge.first);
            put_point(out, edge.second);
        }
    }
}

void put(Bytes& out, const zandrel_simulation::WorldColliderGrid& v) {
    put_u64(out, v.bounds.size());
    for (const auto& box : v.bounds) {
        // A missing box still writes its 0, so a gap in one position differs from a gap in
        // another.
        put_u8(out, box ? 1 : 0);
        if (box) {
            put_point(out, box->min);
            put_point(out, box->max);
        }
    }
    // Pointers are sorted rather than the cells, which spares copying each cell's index list; they
    // stay valid because the grid is not changed here.
    std::vector<const std::pair<const zandrel_simulation::GridCell, std::vector<std::uint32_t>>*> cells;
    cells.reserve(v.cells.size());
    for (const auto& cell : v.cells) cells.push_back(&cell);
    std::sort(cells.begin(), cells.end(), [](const auto* a, const auto* b) {
        return std::tie(a->first.column, a->first.row) < std::tie(b->first.column, b->first.row);
    });
    put_u64(out, cells.size());
    for (const auto* cell : cells) {
        put_u32(out, static_cast<std::uint32_t>(cell->first.column));
        put_u32(out, static_cast<std::uint32_t>(cell->first.row));
        put_u64(out, cell->second.size());
        // Only the cells are sorted; the indices within one keep their stored order, and a change
        // in that order shows as a difference.
        for (const std::uint32_t i : cell->second) put_u32(out, i);
    }
}

void put(Bytes& out, const zandrel_subworld04::Arenas& v) {
    put_u64(out, v.maps().size());
    // Nothing is sorted here, so equal arenas give equal bytes only as long as maps() visits them
    // in the same order.
    for (const auto& [slot, map] : v.maps()) {
        put_u32(out, slot);
        // The key and the map's own slot are both written, so a map filed under the wrong key
        // shows up.
        put_u32(out, map.slot);
        put_u32(out, map.room_x);
        put_u32(out, map.room_y);
        put_point(out, map.center);
        put_u32(out, map.width);
        put_u32(out, map.height);
        put_u64(out, map.cells.size());
        for (const auto& cell : map.cells) {
            put_u32(out, static_cast<std::uint32_t>(cell.column));
            put_u32(out, static_cast<std::uint32_t>(cell.row));
            put_point(out, cell.center);
            put_flag(out, cell.blocked);
        }
        put_u64(out, map.trees.size());
        for (const auto& tree : map.trees) put_point(out, tree.position);
    }
}

void put(Bytes& out, const zandrel_simulation::DamageDealt& v) {
    put_entity(out, v.target);
    // Damage without a source writes a 0 and no entity, which keeps it apart from damage with one.
    put_u8(out, v.source ? 1 : 0);
    if (v.source) put_entity(out, *v.source);
    put_f32(out, v.amount);
}

void put(Bytes& out, const zandrel_subzandrel::jump::JumpLanded& v) {
    put_entity(out, v.entity);
    put_tile(out, v.tile);
}

void put(Bytes& out, const zandrel_subzandrel::movement::TileCollision& v) {
    put_entity(out, v.entity);
    put_entity(out, v.other);
    put_tile(out, v.tile);
}

void put(Bytes& out, const zandrel_subzandrel::movement::AnkhContact& v) {
    put_entity(out, v.entity);
    put_u32(out, v.link);
}

void put(Bytes& out, const zandrel_subzandrel::portal::PortalPlaced& v) {
    put_entity(out, v.entity);
    put_tile(out, v.tile);
}

// Has the same layout as PortalPlaced: the bytes do not say which message they hold, so the caller
// must keep the types apart.
void put(Bytes& out, const zandrel_subzandrel::portal::PortalExitPlaced& v) {
    put_entity(out, v.entity);
    put_tile(out, v.tile);
}

// The hash is unseeded, so equal bytes give equal digests in every run; an empty span is valid
// too. Equal digests make equal bytes very likely but do not prove it.
std::uint64_t digest(std::span<const std::uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

}  // namespace sim_harness::encoding

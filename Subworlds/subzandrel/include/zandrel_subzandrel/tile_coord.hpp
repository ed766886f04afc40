// The tile and room coordinates every Overworld rule works in, and the flat hash set and map of tiles
// that the tile resources, contacts and landing choice share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "zandrel_world_data/subworld.hpp"

namespace zandrel_subzandrel {

// A tile of the Overworld grid, or a room of the room grid: the replicated record of the data model.
using TileCoord = zandrel_world_data::subworld::TileCoord;

// Tiles mapped to values in one flat array (open addressing, linear probing). The sets are rebuilt every
// tick, so clearing keeps the storage and inserting allocates nothing once it has grown. Only ever asked
// "what does this tile hold?": no rule depends on an iteration order.
template <class V>
class TileMap {
  public:
    TileMap() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Room for `count` entries without growing.
    void reserve(std::size_t count) {
        while (count * 2 > slots_.size()) grow();
    }

    // Forgets every entry but keeps the storage.
    void clear() {
        if (size_ == 0) return;
        for (Slot& slot : slots_) slot.key.reset();
        size_ = 0;
    }

    bool contains(TileCoord tile) const { return find(tile) != nullptr; }

    const V* find(TileCoord tile) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = home(tile);; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (!slot.key) return nullptr;
            if (*slot.key == tile) return &slot.value;
        }
    }
    V* find(TileCoord tile) { return const_cast<V*>(static_cast<const TileMap&>(*this).find(tile)); }

    // The value of `tile`, default-made when the tile is new.
    V& operator[](TileCoord tile) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        for (std::size_t i = home(tile);; i = (i + 1) & mask()) {
            Slot& slot = slots_[i];
            if (!slot.key) {
                slot.key = tile;
                slot.value = V{};
                ++size_;
                return slot.value;
            }
            if (*slot.key == tile) return slot.value;
        }
    }

    // Calls f(tile, value) for every entry, in no particular order.
    template <class F>
    void for_each(F&& f) const {
        for (const Slot& slot : slots_) {
            if (slot.key) f(*slot.key, slot.value);
        }
    }

  private:
    struct Slot {
        std::optional<TileCoord> key;
        V value{};
    };

    std::size_t mask() const { return slots_.size() - 1; }

    // Fibonacci hashing of both coordinates, taken from the high bits.
    std::size_t home(TileCoord tile) const {
        const std::uint64_t bits =
            (std::uint64_t{static_cast<std::uint32_t>(tile.x)} << 32) | static_cast<std::uint32_t>(tile.y);
        return static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ULL) >> 32) & mask();
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        size_ = 0;
        for (Slot& slot : old) {
            if (slot.key) (*this)[*slot.key] = std::move(slot.value);
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

class TileSet {
  public:
    TileSet() = default;
    TileSet(std::initializer_list<TileCoord> tiles) {
        for (const TileCoord tile : tiles) insert(tile);
    }

    void insert(TileCoord tile) { tiles_[tile]; }
    bool contains(TileCoord tile) const { return tiles_.contains(tile); }
    std::size_t size() const { return tiles_.size(); }
    bool empty() const { return tiles_.empty(); }
    void clear() { tiles_.clear(); }
    template <class F>
    void for_each(F&& f) const {
        tiles_.for_each([&](TileCoord tile, Empty) { f(tile); });
    }

    // Equal as sets: the same tiles, whatever order or storage they were inserted in.
    friend bool operator==(const TileSet& a, const TileSet& b) {
        if (a.size() != b.size()) return false;
        bool same = true;
        a.for_each([&](TileCoord tile) { same = same && b.contains(tile); });
        return same;
    }

  private:
    struct Empty {};
    TileMap<Empty> tiles_;
};

}  // namespace zandrel_subzandrel

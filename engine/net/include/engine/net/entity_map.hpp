// Server entity → client entity, looked up once per entity of every replication message: an open-addressing
// table (linear probing, power-of-two size, multiplicative hash) so a lookup is a multiply, a shift and
// usually one probe, and a growing table is one allocation for all entries.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine::net {

class EntityMap {
  public:
    // The client entity the server's entity stands for, or null.
    Entity find(Entity server) const noexcept {
        if (size_ == 0) return Entity::null();
        for (std::size_t i = home(server);; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.client.is_null()) return Entity::null();
            if (same(s.server, server)) return s.client;
        }
    }
    bool contains(Entity server) const noexcept { return !find(server).is_null(); }

    // Maps server to client (a null client is refused: it marks a free slot); an existing entry is replaced.
    void insert(Entity server, Entity client) {
        if (client.is_null()) return;
        if ((size_ + 1) * 2 > slots_.size()) grow();
        for (std::size_t i = home(server);; i = (i + 1) & mask()) {
            Slot& s = slots_[i];
            if (s.client.is_null()) {
                s = {server, client};
                ++size_;
                return;
            }
            if (same(s.server, server)) {
                s.client = client;
                return;
            }
        }
    }

    // Returns whether it was there. Later entries of the probe run move back, so no slot is ever a tombstone.
    bool erase(Entity server) noexcept {
        if (size_ == 0) return false;
        std::size_t hole = home(server);
        for (;; hole = (hole + 1) & mask()) {
            if (slots_[hole].client.is_null()) return false;
            if (same(slots_[hole].server, server)) break;
        }
        for (std::size_t i = (hole + 1) & mask();; i = (i + 1) & mask()) {
            Slot& s = slots_[i];
            if (s.client.is_null()) break;
            // An entry may fill the hole only when the hole lies on its way from its home slot to where it
            // is.
            const std::size_t from_home = (i - home(s.server)) & mask();
            const std::size_t to_hole = (i - hole) & mask();
            if (to_hole <= from_home) {
                slots_[hole] = s;
                hole = i;
            }
        }
        slots_[hole] = Slot{};
        --size_;
        return true;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // What the table holds in memory.
    std::size_t held_bytes() const noexcept { return slots_.capacity() * sizeof(Slot); }

    // Calls f(server, client) for every entry, in no particular order.
    template <class F>
    void for_each(F&& f) const {
        for (const Slot& s : slots_)
            if (!s.client.is_null()) f(s.server, s.client);
    }

  private:
    struct Slot {
        Entity server;
        Entity client;  // null: the slot is free
    };

    std::size_t mask() const noexcept { return slots_.size() - 1; }
    // Index and generation are read one by one: a just-decoded id was written to memory in two halves,
    // and reading it whole would wait for both stores.
    std::size_t home(Entity server) const noexcept {
        const std::uint64_t h = std::uint64_t{server.index} ^ (std::uint64_t{server.generation} << 29);
        return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    static bool same(Entity a, Entity b) noexcept {
        return a.index == b.index && a.generation == b.generation;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
        slots_.assign(capacity, Slot{});
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
        size_ = 0;
        for (const Slot& s : old)
            if (!s.client.is_null()) insert(s.server, s.client);
    }

    std::vector<Slot> slots_;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};

}  // namespace engine::net

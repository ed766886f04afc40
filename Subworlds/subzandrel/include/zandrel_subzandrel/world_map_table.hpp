// The one world map table every query reads: the table built into the program, its 64-bit map hash,
// and a test-only override (the built-in map has no water and no full rooms to test against).
#pragma once

#include <cstdint>
#include <span>

#include "zandrel_map_data/dimensions.hpp"

namespace zandrel_subzandrel::world_map {

using Table = std::span<const std::uint8_t, zandrel_map_data::dimensions::TABLE_BYTES>;

// FNV-1a 64 over the table bytes in order (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
// The build uses it to compute the default map hash from the generated table.
constexpr std::uint64_t table_hash(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// The map hash the client sends when it joins, fixed when the program is built: table_hash of the
// built-in table unless the build option ZANDREL_MAP_HASH sets it to match a server's value.
extern const std::uint64_t MAP_HASH;

// True when MAP_HASH came from the build option rather than from the table.
extern const bool MAP_HASH_OVERRIDDEN;

// The table generated at build time and embedded in the program.
Table built_in_table();

// The table the queries read right now: the built-in one unless a TestTableOverride is alive.
Table table();

// Test-only: routes every query to `replacement` while this object lives, then restores the previous
// table. Not thread-safe; the caller keeps `replacement` alive and unchanged meanwhile.
class TestTableOverride {
  public:
    explicit TestTableOverride(Table replacement);
    ~TestTableOverride();
    TestTableOverride(const TestTableOverride&) = delete;
    TestTableOverride& operator=(const TestTableOverride&) = delete;

  private:
    const std::uint8_t* previous_;
};

}  // namespace zandrel_subzandrel::world_map

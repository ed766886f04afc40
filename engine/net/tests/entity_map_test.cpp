// The receiver's server → client entity table against a standard map: long runs of inserts, replacements and
// erases over keys that crowd a few home slots, so that erasing in the middle of probe runs is exercised.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "engine/net/entity_map.hpp"

namespace {

using engine::Entity;
using engine::net::EntityMap;

// Compares in both directions: lookups over the whole key range also cover absent keys, and the
// walk over the map finds entries that the reference lacks.
void expect_same(const EntityMap& map, const std::unordered_map<Entity, Entity>& reference,
                 std::uint32_t key_range) {
    ASSERT_EQ(map.size(), reference.size());
    for (std::uint32_t i = 0; i < key_range; ++i)
        for (std::uint32_t g = 0; g < 2; ++g) {
            const Entity key{i, g};
            const auto it = reference.find(key);
            EXPECT_EQ(map.find(key), it == reference.end() ? Entity::null() : it->second) << i << "v" << g;
        }
    std::size_t visited = 0;
    map.for_each([&](Entity server, Entity client) {
        ++visited;
        EXPECT_EQ(reference.at(server), client);
    });
    EXPECT_EQ(visited, reference.size());
}

TEST(EntityMap, MatchesAStandardMapThroughInsertsReplacementsAndErases) {
    // With two generations per index the ranges give 16, 80 and 6000 possible keys: the small ones
    // replace and erase the same keys again and again, the large one makes the table grow.
    for (const std::uint32_t key_range : {8u, 40u, 3000u}) {
        std::mt19937 rng(key_range);
        EntityMap map;
        std::unordered_map<Entity, Entity> reference;
        for (int step = 0; step < 20000; ++step) {
            const Entity key{static_cast<std::uint32_t>(rng() % key_range),
                             static_cast<std::uint32_t>(rng() % 2)};
            // The step number makes each inserted value different, so a replacement that left the
            // old value behind would show.
            const Entity value{static_cast<std::uint32_t>(step), 1};
            if (rng() % 3 == 0) {
                EXPECT_EQ(map.erase(key), reference.erase(key) == 1);
            } else {
                map.insert(key, value);
                reference[key] = value;
            }
            // A full comparison costs up to 6000 lookups, so it runs at 21 of the 20000 steps.
            if (step % 997 == 0) expect_same(map, reference, key_range);
        }
        expect_same(map, reference, key_range);
        // Iterates over a copy because the body erases from the reference itself.
        for (const auto& [key, value] : std::unordered_map(reference)) {
            EXPECT_TRUE(map.erase(key));
            reference.erase(key);
        }
        expect_same(map, reference, key_range);
        EXPECT_TRUE(map.empty());
    }
}

TEST(EntityMap, TakesAnyServerIdButNoNullClient) {
    EntityMap map;
    EXPECT_EQ(map.find(Entity::null()), Entity::null());
    EXPECT_FALSE(map.erase(Entity{1, 0}));
    // The null entity is a valid key here, so a lookup with it must tell a stored entry from an
    // empty table.
    map.insert(Entity::null(), Entity{3, 0});
    map.insert(Entity{0xFFFF'FFFE, 0xFFFF'FFFF}, Entity{4, 0});
    // A null client is not stored, since find returns null for a missing key and the two could not
    // be told apart.
    map.insert(Entity{5, 0}, Entity::null());
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.find(Entity::null()), (Entity{3, 0}));
    EXPECT_EQ(map.find(Entity{0xFFFF'FFFE, 0xFFFF'FFFF}), (Entity{4, 0}));
    EXPECT_FALSE(map.contains(Entity{5, 0}));
}

}  // namespace

// Which rows a query walks and in which order, when matching entities form runs that start, stop and
// continue across the 64-entity words of the presence bitsets; range-for and for_each must agree.
#include "engine/ecs/ecs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Walks the same query twice, once with range-for and once with for_each, and compares the entity
// indices visited with a list built independently while spawning. A Velocity holds its owner's
// index, so a walk that pairs an entity with a neighbour's component is caught on the spot. Both
// walks also add 1 to Position::x, which leaves a visit count in the world after they finish. The
// first test shapes the matches by withholding Velocity, the second by despawning.
struct Position {
    float x = 0.0f;
};
struct Velocity {
    float x = 0.0f;
};

using Movers = engine::Query<engine::Entity, engine::Mut<Position>, const Velocity&>;

// Returns the visited indices in walk order, so comparing the vector checks order, omissions and
// repeats at once. The write through p lands in the world, not in a local copy, so calling this
// has a lasting effect on Position.
std::vector<std::uint32_t> range_for_rows(const Movers& q) {
    std::vector<std::uint32_t> rows;
    for (auto [e, p, v] : q) {
        EXPECT_EQ(v.x, static_cast<float>(e.index)) << "row " << e.index << " carries another entity's value";
        p->x += 1.0f;
        rows.push_back(e.index);
    }
    return rows;
}

std::vector<std::uint32_t> for_each_rows(const Movers& q) {
    std::vector<std::uint32_t> rows;
    q.for_each([&](engine::Entity e, engine::Mut<Position> p, const Velocity& v) {
        EXPECT_EQ(v.x, static_cast<float>(e.index)) << "row " << e.index << " carries another entity's value";
        p->x += 1.0f;
        rows.push_back(e.index);
    });
    return rows;
}

// Indices 0-63 share a presence word, 64-127 the next, and so on, so the interesting places are
// 63/64 and 127/128. The predicates assume a fresh world hands out indices in spawn order.
TEST(QueryIteration, RunsAcrossWordBoundariesYieldEveryMatchOnceInAscendingOrder) {
    struct Case {
        std::string name;
        std::uint32_t entities;
        std::function<bool(std::uint32_t)> moves;  // which entities get a Velocity as well as a Position
    };
    // Sizes are picked against the 64 boundary: with 128 entities the last run stops on the final
    // bit of word 1, while 193 entities put the lone match, 192 = 3 * 64, on the first bit of word
    // 3.
    const std::vector<Case> cases = {
        {"dense over several words", 300, [](std::uint32_t) { return true; }},
        {"gap at the end of a word", 200, [](std::uint32_t i) { return i != 63 && i != 127; }},
        {"gap at the start of a word", 200, [](std::uint32_t i) { return i != 64 && i != 128; }},
        {"one full word between gaps", 200, [](std::uint32_t i) { return i >= 64 && i < 128; }},
        {"run ends exactly at a word end", 128, [](std::uint32_t i) { return i >= 10; }},
        {"empty words in between", 400, [](std::uint32_t i) { return i < 3 || i >= 320; }},
        {"every other entity", 150, [](std::uint32_t i) { return i % 2 == 1; }},
        {"last entity only", 193, [](std::uint32_t i) { return i == 192; }},
        {"nothing moves", 100, [](std::uint32_t) { return false; }},
    };
    for (const Case& c : cases) {
        engine::World world;
        std::vector<engine::Entity> entities;
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < c.entities; ++i) {
            const engine::Entity e = entities.emplace_back(world.spawn_with(Position{}));
            if (c.moves(i)) {
                world.insert(e, Velocity{static_cast<float>(e.index)});
                expected.push_back(e.index);
            }
        }
        const Movers q = world.query<engine::Entity, engine::Mut<Position>, const Velocity&>();
        EXPECT_EQ(range_for_rows(q), expected) << c.name;
        EXPECT_EQ(for_each_rows(q), expected) << c.name;
        EXPECT_EQ(q.count(), expected.size()) << c.name;
        for (std::uint32_t i = 0; i < c.entities; ++i) {
            // Entities without a Velocity must still read 0, which shows that neither walk wrote
            // to a row it should have passed over.
            const float moved = c.moves(i) ? 2.0f : 0.0f;  // once by each walk
            EXPECT_EQ(world.get<Position>(entities[i])->x, moved) << c.name << ", entity " << i;
        }
    }
}

TEST(QueryIteration, DespawnedEntitiesLeaveHolesTheWalkSkips) {
    engine::World world;
    std::vector<engine::Entity> entities;
    for (int i = 0; i < 130; ++i) entities.push_back(world.spawn_with(Position{}, Velocity{float(i)}));
    // 63, 64 and 65 make one hole straddling a word boundary; 0 and 129 trim both ends. That
    // leaves 130 - 5 = 125 rows, from 1 to 128.
    for (const int gone : {0, 63, 64, 65, 129}) world.despawn(entities[static_cast<std::size_t>(gone)]);
    const Movers q = world.query<engine::Entity, engine::Mut<Position>, const Velocity&>();
    const std::vector<std::uint32_t> rows = range_for_rows(q);
    ASSERT_EQ(rows.size(), 125u);
    EXPECT_EQ(rows.front(), 1u);
    EXPECT_EQ(rows.back(), 128u);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 64u), 0);
    EXPECT_EQ(for_each_rows(q), rows);
}

}  // namespace

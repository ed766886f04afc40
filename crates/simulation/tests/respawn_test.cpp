// Respawn placement: the seeded candidate spots, spawn points nearest first, and which characters block.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "simulation_fixture.hpp"
#include "zandrel_simulation/respawn.hpp"

namespace {

using namespace zandrel_simulation;
using sim_test::embedded;
using sim_test::wd::identity::SelectedCharacter;
using sim_test::wd::life::CharacterLifeState;
using sim_test::wd::movement::BodyFacing;
using sim_test::wd::movement::Position;
using sim_test::wd::movement::WorldPosition;
using sim_test::wd::respawn::SpawnPoint;

// Pins the generator to fixed results: the same actor, count, spawn index and attempt must give
// the same spot, so a change to the seeding or to the mapping onto the disc shows up here.
TEST(RespawnCandidates, WorkedSpotsOfTheSeededGenerator) {
    struct Case {
        std::uint64_t actor;
        std::uint32_t count;
        std::uint32_t spawn_index;
        std::uint32_t attempt;
        Position spawn;
        // The spawn point plus the offset. In the second case the offset is (3.077536, -0.321136),
        // about 3.09 long and so within the radius of 4.
        Position spot;
    };
    for (const Case& c : {Case{1, 1, 0, 0, {0.0f, 0.0f}, {1.951954f, 1.977408f}},
                          Case{7, 3, 2, 5, {10.0f, -2.0f}, {13.077536f, -2.321136f}}}) {
        const Position offset = respawn_offset(c.actor, c.count, c.spawn_index, c.attempt, 4.0f);
        // Near 13 neighbouring floats lie about 1e-6 apart, so this tolerance allows roughly two
        // rounding steps.
        EXPECT_NEAR(c.spawn.x + offset.x, c.spot.x, 2e-6f) << "actor " << c.actor;
        EXPECT_NEAR(c.spawn.y + offset.y, c.spot.y, 2e-6f) << "actor " << c.actor;
    }
    // The mixing step only shifts, xors and multiplies, so 0 stays 0. The generator adds its
    // increment to the state before mixing, and that is why mixing the increment itself yields the
    // first output for seed 0.
    EXPECT_EQ(splitmix64_mix(0), 0u);
    EXPECT_EQ(splitmix64_mix(0x9E3779B97F4A7C15ull), 0xe220a8397b1dcdafull)
        << "SplitMix64's first output for seed 0";
}

// The inputs of one search with working defaults. A test fills in the spawn points and the other
// characters, then calls choose as often as it likes; no call changes the scene.
struct Scene {
    const SelectedCharacter key{"hammerer"};
    const BodyFacing facing = BodyFacing::Authored;
    std::vector<SpawnCandidate> spawns;
    std::vector<RespawnActor> actors;

    // Searches for actor 1 with a fixed count of 1, so for a given scene the result depends only
    // on the radius and the place of death. Key and facing go in as pointers because the search
    // accepts that either is absent.
    std::optional<WorldPosition> choose(float radius, WorldPosition died_at = {0.0f, 0.0f}) {
        return choose_respawn_position(1, 1, died_at, &key, &facing, radius, spawns, actors,
                                       &embedded().rules.hurt);
    }
    // Adds a rogue that can block. The id must not be 1, because the search ignores the character
    // it is placing.
    void stand(std::uint64_t id, WorldPosition at, CharacterLifeState life = CharacterLifeState::Alive) {
        actors.push_back({"rogue", id, at, BodyFacing::Authored, life});
    }
};

TEST(RespawnPlacement, NearestSpawnPointFirstAndTheLowerIndexOnATie) {
    Scene s;
    s.spawns = {
        {SpawnPoint{0}, {30.0f, 0.0f}}, {SpawnPoint{1}, {-10.0f, 0.0f}}, {SpawnPoint{2}, {10.0f, 0.0f}}};
    // Spawn points 1 and 2 are equally near; 1 wins. Radius 0 puts the spot on the point itself.
    EXPECT_EQ(s.choose(0.0f), (WorldPosition{-10.0f, 0.0f}));
    EXPECT_EQ(s.choose(-3.0f), (WorldPosition{-10.0f, 0.0f})) << "a negative radius acts as 0";
    // No NaN distance compares as smaller than another, so the index alone decides and point 0
    // wins, although at 30 m it was the farthest in the calls above.
    EXPECT_EQ(s.choose(0.0f, {std::nanf(""), 0.0f}), (WorldPosition{30.0f, 0.0f})) << "NaN distances tie";
}

TEST(RespawnPlacement, ALivingCharacterBlocksASpotAndTheSearchMovesOn) {
    Scene s;
    s.spawns = {{SpawnPoint{0}, {0.0f, 0.0f}}, {SpawnPoint{1}, {20.0f, 0.0f}}};
    s.stand(2, {0.0f, 0.0f});
    // With radius 0 every try lands on the same blocked spot, so the search can only go on to the
    // next point, 20 m away.
    EXPECT_EQ(s.choose(0.0f), (WorldPosition{20.0f, 0.0f})) << "all 64 tries on the blocked point fail";
    const auto spread = s.choose(4.0f);
    ASSERT_TRUE(spread);
    // A spot around the second point would lie at least 20 - 4 = 16 m from the origin, so a
    // distance below 4 proves the first point was used.
    EXPECT_LT(std::hypot(spread->x, spread->y), 4.0f)
        << "a wider disc finds a free spot near the first point";
    EXPECT_GT(std::hypot(spread->x, spread->y), 0.5f);
    // Blocks the second point as well; at radius 0 no other spot is left and the search must give
    // up.
    s.stand(3, {20.0f, 0.0f});
    EXPECT_EQ(s.choose(0.0f), std::nullopt) << "every spawn point blocked";
}

TEST(RespawnPlacement, OnlyLivingOthersWithFullDataBlock) {
    struct Case {
        const char* what;
        RespawnActor actor;
    };
    const Case cases[] = {
        {"dead", {"rogue", 2, WorldPosition{}, BodyFacing::Authored, CharacterLifeState::Dead}},
        {"confirming",
         {"rogue", 2, WorldPosition{}, BodyFacing::Authored, CharacterLifeState::DeathConfirming}},
        {"being revived", {"rogue", 2, WorldPosition{}, BodyFacing::Authored, CharacterLifeState::Reviving}},
        {"itself", {"rogue", 1, WorldPosition{}, BodyFacing::Authored, CharacterLifeState::Alive}},
        {"without a key",
         {std::nullopt, 2, WorldPosition{}, BodyFacing::Authored, CharacterLifeState::Alive}},
        {"without a position", {"rogue", 2, std::nullopt, BodyFacing::Authored, CharacterLifeState::Alive}},
        {"without a facing", {"rogue", 2, WorldPosition{}, std::nullopt, CharacterLifeState::Alive}},
        {"without hurt geometry",
         {"no_such", 2, WorldPosition{}, BodyFacing::Authored, CharacterLifeState::Alive}},
    };
    // Radius 0 and a single spawn point leave one possible spot. If the actor of the case blocked
    // it, the result would be nullopt, so getting the spot back proves that the actor was ignored.
    for (const Case& c : cases) {
        Scene s;
        s.spawns = {{SpawnPoint{0}, {0.0f, 0.0f}}};
        s.actors = {c.actor};
        EXPECT_EQ(s.choose(0.0f), (WorldPosition{0.0f, 0.0f})) << c.what;
    }
}

// Each call withholds or spoils exactly one input of a search that has a spawn point and nobody in
// the way, so the empty result can only come from that input.
TEST(RespawnPlacement, NothingWithoutWhatTheSearchNeeds) {
    Scene s;
    s.spawns = {{SpawnPoint{0}, {0.0f, 0.0f}}};
    const SelectedCharacter unknown{"no_such"};
    const BodyFacing facing = BodyFacing::Left;
    const auto& hurt = embedded().rules.hurt;
    const WorldPosition at{};
    EXPECT_EQ(choose_respawn_position(1, 1, at, nullptr, &facing, 4.0f, s.spawns, {}, &hurt), std::nullopt);
    EXPECT_EQ(choose_respawn_position(1, 1, at, &s.key, nullptr, 4.0f, s.spawns, {}, &hurt), std::nullopt);
    EXPECT_EQ(choose_respawn_position(1, 1, at, &s.key, &facing, 4.0f, s.spawns, {}, nullptr), std::nullopt);
    EXPECT_EQ(choose_respawn_position(1, 1, at, &unknown, &facing, 4.0f, s.spawns, {}, &hurt), std::nullopt);
    EXPECT_EQ(choose_respawn_position(1, 1, at, &s.key, &facing, 4.0f, {}, {}, &hurt), std::nullopt);
}

}  // namespace

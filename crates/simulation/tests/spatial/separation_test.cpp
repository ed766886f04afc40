// Separation through the real tick (authoritative form): unit-square characters pushed apart in shares of
// their movement masses, and out of walls at most one step per tick.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "spatial_fixture.hpp"
#include "zandrel_simulation/spatial/separation.hpp"

namespace {

using namespace spatial_test;
using zandrel_simulation::WorldSeparationStep;

TEST(WorldSeparationStep, IsTheRatePerTickAndRefusesBadRates) {
    EXPECT_FLOAT_EQ(WorldSeparationStep::from_rate(3.0f, 60).value().meters_per_tick, 0.05f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate;
        std::uint32_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, 60, "world separation rate must be finite and greater than zero"},
        {-1.0f, 60, "world separation rate must be finite and greater than zero"},
        {inf, 60, "world separation rate must be finite and greater than zero"},
        {nan, 60, "world separation rate must be finite and greater than zero"},
        {3.0f, 0, "simulation tick rate must be greater than zero"},
    };
    for (const Case& c : cases) {
        const auto step = WorldSeparationStep::from_rate(c.rate, c.ticks);
        ASSERT_FALSE(step.has_value()) << c.rate << " m/s at " << c.ticks;
        EXPECT_EQ(step.error().text(), c.text) << c.rate << " m/s at " << c.ticks;
    }
}

TEST(CharacterSeparation, SharesThePushByMovementMass) {
    struct Case {
        const char* name;
        float overlap;
        float left_mass;
        float right_mass;
        std::uint64_t left_id;
        std::uint64_t right_id;
        float left_moves;   // to the left
        float right_moves;  // to the right
    };
    const Case cases[] = {
        {"equal masses share the push", 0.2f, 1.0f, 1.0f, 1, 2, 0.1005f, 0.1005f},
        {"the lighter gives way more", 0.4f, 1.0f, 3.0f, 1, 2, 0.30075f, 0.10025f},
        {"whichever sorts first", 0.4f, 1.0f, 3.0f, 2, 1, 0.30075f, 0.10025f},
        {"a massless character takes no part", 0.2f, 0.0f, 1.0f, 1, 2, 0.0f, 0.0f},
        {"a negative mass takes no part", 0.2f, -1.0f, 1.0f, 1, 2, 0.0f, 0.0f},
        {"an infinite mass takes no part", 0.2f, std::numeric_limits<float>::infinity(), 1.0f, 1, 2, 0.0f,
         0.0f},
        {"a mass that is no number takes no part", 0.2f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1, 2,
         0.0f, 0.0f},
        {"touching is no overlap", 0.0f, 1.0f, 1.0f, 1, 2, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CollisionScene scene(false, block_catalog());
        const float half_gap = 0.5f - c.overlap / 2.0f;
        const engine::Entity left =
            scene.spawn(Body{.position = {-half_gap, 0.0f}, .actor_id = c.left_id, .mass = c.left_mass});
        const engine::Entity right =
            scene.spawn(Body{.position = {half_gap, 0.0f}, .actor_id = c.right_id, .mass = c.right_mass});
        scene.tick();
        EXPECT_NEAR(scene.position(left).x, -half_gap - c.left_moves, 1e-5f) << c.name;
        EXPECT_NEAR(scene.position(right).x, half_gap + c.right_moves, 1e-5f) << c.name;
        EXPECT_EQ(scene.position(left).y, 0.0f) << c.name;
        EXPECT_EQ(scene.position(right).y, 0.0f) << c.name;
    }
}

TEST(CharacterSeparation, AddsEveryPairsShareAndLeavesTheOverworldAlone) {
    CollisionScene scene(false, block_catalog());
    // Three in a row, each overlapping its neighbour by 0.2: the middle one is pushed both ways equally.
    const engine::Entity west = scene.spawn(Body{.position = {-0.8f, 0.0f}, .actor_id = 1});
    const engine::Entity middle = scene.spawn(Body{.position = {0.0f, 0.0f}, .actor_id = 2});
    const engine::Entity east = scene.spawn(Body{.position = {0.8f, 0.0f}, .actor_id = 3});
    // On the Overworld, right on top of the middle one, taking no part.
    const engine::Entity overworld =
        scene.spawn(Body{.position = {0.0f, 0.1f}, .subworld = 1, .actor_id = 4});
    scene.tick();
    EXPECT_NEAR(scene.position(west).x, -0.9005f, 1e-5f);
    EXPECT_NEAR(scene.position(middle).x, 0.0f, 1e-5f);
    EXPECT_NEAR(scene.position(east).x, 0.9005f, 1e-5f);
    EXPECT_EQ(scene.position(overworld), glm::vec2(0.0f, 0.1f));
}

TEST(WorldSeparation, PushesOutAtMostOneStepPerTickThenStops) {
    // A wall whose face is at x = −0.02: the unit square centred at 0 reaches 0.52 m into it.
    CollisionScene scene(false, block_catalog(),
                         {placed(rectangle({0.0f, -10.0f}, {2.0f, 10.0f}), {-0.02f, 0.0f}, "wall")});
    const engine::Entity body = scene.spawn(Body{});
    scene.tick();
    EXPECT_NEAR(scene.position(body).x, -0.05f, 1e-6f);
    EXPECT_EQ(scene.position(body).y, 0.0f);
    scene.tick(9);
    EXPECT_NEAR(scene.position(body).x, -0.5f, 1e-4f) << "ten full steps";
    // The remaining 0.02 m plus the clearance fits in one step and goes whole.
    scene.tick();
    EXPECT_NEAR(scene.position(body).x, -0.521f, 1e-4f);
    const glm::vec2 settled = scene.position(body);
    scene.tick(3);
    EXPECT_EQ(scene.position(body), settled) << "a character just clear of a wall stays put";
}

TEST(WorldSeparation, AddsThePushesOfEveryColliderBeforeLimitingThem) {
    // A wall on the right 0.02 m deep and a ceiling 0.01 m deep: both pushes with their clearance fit in
    // one step and are applied together.
    const std::vector<PlacedCollisionGeometry> world{
        placed(rectangle({0.0f, -10.0f}, {2.0f, 10.0f}), {0.48f, 0.0f}, "wall"),
        placed(rectangle({-10.0f, 0.0f}, {10.0f, 2.0f}), {0.0f, 0.49f}, "ceiling"),
    };
    CollisionScene scene(false, block_catalog(), world);
    const engine::Entity body = scene.spawn(Body{});
    const engine::Entity overworld = scene.spawn(Body{.subworld = 1, .actor_id = 2});
    scene.tick();
    EXPECT_NEAR(scene.position(body).x, -0.021f, 1e-5f);
    EXPECT_NEAR(scene.position(body).y, -0.011f, 1e-5f);
    EXPECT_EQ(scene.position(overworld), glm::vec2(0.0f, 0.0f));
}

}  // namespace

// Integration of velocity into position and the body's direction and facing, through the real tick.
#include <gtest/gtest.h>

#include <limits>

#include "simulation_fixture.hpp"

namespace {

using namespace sim_test::wd::movement;
using sim_test::Simulation;
using sim_test::wd::input::MovementIntent;

// Tick length at 60 Hz as a float. The position checks compare with EXPECT_EQ, so this must be the
// very float the simulation multiplies by; a difference in the last digit would already fail them.
constexpr float kTick = 0.016666668f;

TEST(Movement, VelocityMovesThePositionByOneTickAndStandingWritesNothing) {
    Simulation sim;
    // Without stamina the exertion rules skip the character, so its velocity is whatever was set.
    const auto mover = sim.spawn("hammerer", 1, {10.0f, 20.0f});
    sim.world().remove<StaminaState>(mover);
    sim.set(mover, MovementVelocity{3.0f, 4.0f});
    const auto idle = sim.spawn("hammerer", 2, {-10.0f, 20.0f});
    // The first tick gets any write caused by spawning out of the way, so the change mark read
    // next is that of a character already at rest.
    sim.tick();
    const auto marked_before = sim.world().get_mut<WorldPosition>(idle).last_changed();

    sim.tick();
    // Two ticks have run, and each adds its own displacement to the stored float. The nested sum
    // repeats those two additions in order, because a single 10 + 2 * 3 * kTick could round
    // differently. The result is about (10.1, 20.133).
    EXPECT_EQ(sim.get<WorldPosition>(mover),
              (WorldPosition{3.0f * kTick + (3.0f * kTick + 10.0f), 4.0f * kTick + (4.0f * kTick + 20.0f)}));
    EXPECT_EQ(sim.get<MovementVelocity>(mover), (MovementVelocity{3.0f, 4.0f}));
    EXPECT_EQ(sim.get<WorldPosition>(idle), (WorldPosition{-10.0f, 20.0f}));
    EXPECT_EQ(sim.world().get_mut<WorldPosition>(idle).last_changed(), marked_before)
        << "an idle character must cause no replication traffic";
}

TEST(Movement, WalkingSpeedComesFromTheCharactersMass) {
    Simulation sim;
    const auto hammerer = sim.spawn("hammerer", 1, {0.0f, 0.0f});
    const auto rogue = sim.spawn("rogue", 2, {0.0f, 10.0f});
    sim.set(hammerer, MovementIntent{1.0f, 0.0f});
    sim.set(rogue, MovementIntent{0.0f, -0.5f});
    sim.tick();
    EXPECT_EQ(sim.get<MovementVelocity>(hammerer), (MovementVelocity{3.0f, 0.0f}));
    // The intent's length scales the speed: half a stick gives the rogue 0.5 * 5.5 = 2.75, while
    // the hammerer's full stick gives its whole 3.0.
    EXPECT_EQ(sim.get<MovementVelocity>(rogue), (MovementVelocity{0.0f, -0.5f * 5.5f}));
    // The new velocity already moves the character in the tick that read the intent: 3.0 * kTick =
    // 0.05 from a start at 0.
    EXPECT_EQ(sim.get<WorldPosition>(hammerer).x, 3.0f * kTick);
}

TEST(BodyOrientation, DirectionAndFacingFollowVelocityOrIntent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        MovementIntent intent;
        bool has_velocity;
        MovementDirection direction;
        BodyFacing facing;  // starting from Left
    };
    const Case cases[] = {
        {{0.3f, 0.0f}, false, {0.3f, 0.0f}, BodyFacing::Right},  // no velocity: the intent keeps its length
        {{3.0f, 4.0f}, false, {0.6f, 0.8f}, BodyFacing::Right},
        {{0.0f, -2.0f}, true, {0.0f, -1.0f}, BodyFacing::Left},  // vertical keeps the facing
        {{1e-30f, 0.0f}, true, {0.0f, 0.0f}, BodyFacing::Left},  // squared length underflows
        {{1e-3f, 0.0f}, true, {1.0f, 0.0f}, BodyFacing::Right},
        {{nan, 1.0f}, true, {0.0f, 0.0f}, BodyFacing::Left},
        {{0.0f, 0.0f}, true, {0.0f, 0.0f}, BodyFacing::Left},
    };
    // Each case gets its own simulation, so neither a removed component nor a turned body carries
    // over to the next.
    for (const Case& c : cases) {
        Simulation sim;
        const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
        // With the velocity gone, the orientation has to fall back on the intent. When a velocity
        // is present the direction has unit length, which is why 1e-3 becomes 1.0 below.
        if (!c.has_velocity) sim.world().remove<MovementVelocity>(e);
        sim.set(e, BodyFacing::Left);
        sim.set(e, c.intent);
        sim.tick();
        EXPECT_EQ(sim.get<MovementDirection>(e), c.direction) << c.intent.x << ", " << c.intent.y;
        EXPECT_EQ(sim.get<BodyFacing>(e), c.facing) << c.intent.x << ", " << c.intent.y;
    }
}

TEST(BodyOrientation, AnyLeftwardComponentTurnsTheBodyLeft) {
    Simulation sim;
    const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
    sim.set(e, BodyFacing::Right);
    sim.set(e, MovementIntent{-0.0001f, 5.0f});
    sim.tick();
    EXPECT_EQ(sim.get<BodyFacing>(e), BodyFacing::Left);
    // Dividing by the length of about 5 gives -0.0001 / 5 = -0.00002: far too small to see, yet
    // its sign alone decides the facing.
    EXPECT_NEAR(sim.get<MovementDirection>(e).x, -0.00002f, 1e-9f);
    EXPECT_NEAR(sim.get<MovementDirection>(e).y, 1.0f, 1e-6f);
}

}  // namespace

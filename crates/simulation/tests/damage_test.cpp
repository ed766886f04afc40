// Status countdown and damage resolution through the real tick: every DamageDealt written during the
// gameplay step is settled in the same tick, once, never below zero and never through a dash's window.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "simulation_fixture.hpp"
#include "zandrel_simulation/damage.hpp"

namespace {

using sim_test::Simulation;
using sim_test::wd::combat::CharacterHealth;
using sim_test::wd::movement::DashState;
using sim_test::wd::status::StatusEffectState;

// Settles queued damage against one target and reads its health back. DamageScene turns on queued
// damage and spawns a target with 100 health; hit() queues its whole list before it runs a single
// tick, so the amounts land in the same step. The dash and target tests write components or remove
// them directly before queueing, and the status test needs no damage and uses a bare simulation.
struct DamageScene {
    Simulation sim;
    engine::Entity target;
    DamageScene() {
        sim.enable_queued_damage();
        target = sim.spawn("hammerer", 1, {0.0f, 0.0f});
    }
    void hit(const std::vector<float>& amounts) {
        for (float a : amounts) sim.queue_damage({target, {}, a});
        sim.tick();
    }
    float health() { return sim.get<CharacterHealth>(target).current; }
};

TEST(DamageResolution, SubtractsEveryValidAmountOnceAndStopsAtZero) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> amounts;
        float health;  // of 100
    };
    const Case cases[] = {
        {"two hits in one tick", {30.0f, 20.0f}, 50.0f},
        {"more than is left ends at zero, not below", {30.0f, 80.0f}, 0.0f},
        {"zero, negative and non-finite amounts are dropped",
         {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf},
         100.0f},
    };
    for (const Case& c : cases) {
        DamageScene scene;
        scene.hit(c.amounts);
        EXPECT_EQ(scene.health(), c.health) << c.what;
        // A tick with nothing new queued: had the messages stayed behind, the first case would
        // drop from 50 to 0 here.
        scene.sim.tick();
        EXPECT_EQ(scene.health(), c.health) << c.what << ": each message counts once";
    }
}

TEST(DamageResolution, DashInvulnerabilityWindowIgnoresDamage) {
    DamageScene scene;
    // The number and the invulnerable flag are set to agree: 0.5 with the flag on here, 0.7 with
    // it off below.
    scene.sim.set(scene.target, DashState{true, 0.5f, {}, true, false});
    scene.hit({5.0f});
    EXPECT_EQ(scene.health(), 100.0f) << "inside the window";
    scene.sim.set(scene.target, DashState{true, 0.7f, {}, false, false});
    scene.hit({5.0f});
    // 95 also shows that the first hit was dropped and not put off, since a delayed one would
    // leave 90.
    EXPECT_EQ(scene.health(), 95.0f) << "after the window";
}

TEST(DamageResolution, DamageToAGoneOrHealthlessTargetIsDropped) {
    DamageScene scene;
    const auto gone = scene.sim.spawn("rogue", 2, {5.0f, 0.0f});
    const auto healthless = scene.sim.spawn("rogue", 3, {10.0f, 0.0f});
    scene.sim.world().remove<CharacterHealth>(healthless);
    scene.sim.world().despawn(gone);
    scene.sim.queue_damage({gone, {}, 10.0f});
    scene.sim.queue_damage({healthless, {}, 10.0f});
    // The valid hit is queued last, so 99 shows that the two dropped messages do not stop the ones
    // behind them.
    scene.hit({1.0f});
    EXPECT_EQ(scene.health(), 99.0f);
}

TEST(StatusEffects, CountDownByOneTickAndStopAtZero) {
    Simulation sim;
    const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
    // In order: knockdown, stun, silence, disarm and root ticks. The zero in third place must stay
    // zero while its neighbours count down.
    sim.set(e, StatusEffectState{3, 1, 0, 2, 5});
    sim.tick();
    EXPECT_EQ(sim.get<StatusEffectState>(e), (StatusEffectState{2, 0, 0, 1, 4}));
    sim.tick(4);
    EXPECT_EQ(sim.get<StatusEffectState>(e), (StatusEffectState{})) << "no wrap below zero";
}

}  // namespace

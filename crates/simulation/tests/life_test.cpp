// Character life through the real tick: death at zero health, the owner's confirmation and respawn,
// revival by another character, and the freeze of everyone who is not alive.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "simulation_fixture.hpp"

namespace {

using namespace sim_test::wd::life;
using namespace sim_test::wd::movement;
using sim_test::Simulation;
using sim_test::wd::combat::CharacterHealth;
using sim_test::wd::combat::HammerAttackPhase;
using sim_test::wd::combat::HammerAttackState;
using sim_test::wd::input::DeathConfirmIntent;
using sim_test::wd::input::MovementIntent;
using sim_test::wd::respawn::SpawnLayout;
using sim_test::wd::status::StatusEffectState;

// A dead hammerer far from the spawn point at the origin.
struct DeadBody {
    Simulation sim;
    engine::Entity body;
    // Dies through the tick and not by writing the life state, so every test starts from a body
    // that the simulation itself has declared dead. Revival tests pass the origin to lay a helper
    // beside it.
    explicit DeadBody(WorldPosition at = {50.0f, 50.0f}) {
        body = sim.spawn("hammerer", 1, at);
        sim.set(body, CharacterHealth{0.0f, 100.0f});
        sim.tick();
    }
    // Sets the owner's confirm key and then ticks. The key stays as set after the call, so later
    // plain ticks still see it.
    void hold(bool pressed, int ticks = 1) {
        sim.set(body, DeathConfirmIntent{pressed});
        sim.tick(ticks);
    }
    CharacterLifeState state() { return sim.get<CharacterLifeState>(body); }
    std::uint32_t held() { return sim.get<DeathConfirmationState>(body).held_ticks; }
};

// Every activity is under way when the blow lands: walking, a hammer charge and a dash outside its
// invulnerable window, so the damage counts. Damage must settle before life is judged, or the
// death would show a tick late.
TEST(CharacterLife, DiesTheSameTickItsHealthReachesZeroAndFreezes) {
    Simulation sim;
    sim.enable_queued_damage();
    const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
    sim.set(e, CharacterHealth{0.5f, 100.0f});
    sim.set(e, MovementIntent{1.0f, 0.0f});
    HammerAttackState hammer;
    hammer.phase = HammerAttackPhase::Charging;
    hammer.charge_ticks = 12;
    sim.set(e, hammer);
    sim.set(e, DashState{true, 0.2f, {6.0f, 0.0f}, false, true});
    sim.queue_damage({e, {}, 1.0f});
    sim.tick();
    EXPECT_EQ(sim.get<CharacterLifeState>(e), CharacterLifeState::Dead);
    EXPECT_EQ(sim.get<CharacterHealth>(e).current, 0.0f);
    EXPECT_EQ(sim.get<MovementVelocity>(e), (MovementVelocity{}));
    EXPECT_EQ(sim.get<MovementDirection>(e), (MovementDirection{}));
    EXPECT_EQ(sim.get<DashState>(e), (DashState{}));
    EXPECT_EQ(sim.get<HammerAttackState>(e), (HammerAttackState{}));
    // Copied after the fatal tick, because only the ticks after death have to leave the position
    // alone. The walking intent is still pressed during them.
    const WorldPosition lying = sim.get<WorldPosition>(e);
    sim.tick(5);
    EXPECT_EQ(sim.get<WorldPosition>(e), lying) << "the dead do not move";
}

// 240 held ticks are 4 s. The test stops at 239 to show that the state is still confirming, then
// adds the one tick that respawns the character.
TEST(CharacterLife, HoldingConfirmRespawnsOnThe240thTickNearTheSpawnPoint) {
    DeadBody d;
    d.hold(true, 239);
    EXPECT_EQ(d.state(), CharacterLifeState::DeathConfirming);
    EXPECT_EQ(d.held(), 239u);
    d.hold(true);
    EXPECT_EQ(d.state(), CharacterLifeState::Alive);
    EXPECT_EQ(d.held(), 0u);
    EXPECT_EQ(d.sim.get<RespawnState>(d.body).count, 1u);
    // A respawn gives back 40 of 100 health, half of the 80 that a revival by another character
    // gives.
    EXPECT_EQ(d.sim.get<CharacterHealth>(d.body).current, 40.0f);
    // ActorId 1, first respawn, spawn point 0 at the origin, first try.
    EXPECT_NEAR(d.sim.get<WorldPosition>(d.body).x, 1.951954f, 1e-5f);
    EXPECT_NEAR(d.sim.get<WorldPosition>(d.body).y, 1.977408f, 1e-5f);
}

// Released ticks take off what held ticks added: 100 - 30 = 70. The state returns to Dead at once
// although the count is not empty, and 169 more reach 239, one short of the respawn.
TEST(CharacterLife, ReleasingDrainsTheConfirmationOneTickAtATime) {
    DeadBody d;
    d.hold(true, 100);
    d.hold(false, 30);
    EXPECT_EQ(d.state(), CharacterLifeState::Dead);
    EXPECT_EQ(d.held(), 70u);
    d.hold(true, 169);
    EXPECT_EQ(d.state(), CharacterLifeState::DeathConfirming);
    d.hold(true);
    EXPECT_EQ(d.state(), CharacterLifeState::Alive) << "170 more held ticks";
}

TEST(CharacterLife, WithoutASpawnPointTheConfirmationStaysFull) {
    DeadBody d;
    // Replaces the spawn layout with an empty one, so the search for a place has nothing to choose
    // from.
    d.sim.app.insert_resource(SpawnLayout{});
    d.hold(true, 300);
    EXPECT_EQ(d.state(), CharacterLifeState::DeathConfirming);
    // The count stops at 240 although the key was held for 300 ticks, so a release drains from 240
    // and gives 239 below.
    EXPECT_EQ(d.held(), 240u);
    EXPECT_EQ(d.sim.get<RespawnState>(d.body).count, 0u) << "a failed search does not count";
    d.hold(false);
    EXPECT_EQ(d.state(), CharacterLifeState::Dead);
    EXPECT_EQ(d.held(), 239u);
}

// The tick that picks the helper counts as 0, so the body rises on the 480th tick after it, 481
// ticks after the press. RevivalState holds the helper's ActorId and the ticks held.
TEST(Revival, ALivingCharacterOverTheBodyRevivesItAfter480Ticks) {
    DeadBody d({0.0f, 0.0f});
    const auto helper = d.sim.spawn("rogue", 2, {0.1f, 0.0f});
    d.sim.set(helper, DeathConfirmIntent{true});
    d.sim.tick();
    ASSERT_EQ(d.state(), CharacterLifeState::Reviving);
    EXPECT_EQ(d.sim.get<RevivalState>(d.body), (RevivalState{2u, 0u}));
    d.sim.tick(479);
    EXPECT_EQ(d.state(), CharacterLifeState::Reviving);
    EXPECT_EQ(d.sim.get<RevivalState>(d.body).held_ticks, 479u);
    d.sim.tick();
    EXPECT_EQ(d.state(), CharacterLifeState::Alive);
    EXPECT_EQ(d.sim.get<CharacterHealth>(d.body).current, 80.0f);
    EXPECT_EQ(d.sim.get<RevivalState>(d.body), (RevivalState{}));
    EXPECT_EQ(d.sim.get<WorldPosition>(d.body), (WorldPosition{0.0f, 0.0f})) << "revived on the spot";
}

// Actor 7 is spawned before actor 3, so picking by spawn order would give the wrong helper.
TEST(Revival, TheSmallerActorIdRevivesAndLettingGoDropsTheBody) {
    DeadBody d({0.0f, 0.0f});
    const auto seven = d.sim.spawn("rogue", 7, {0.1f, 0.0f});
    const auto three = d.sim.spawn("rogue", 3, {-0.1f, 0.0f});
    d.sim.set(seven, DeathConfirmIntent{true});
    d.sim.set(three, DeathConfirmIntent{true});
    d.sim.tick(10);
    // Ten ticks give a count of 9, because the first one only picks the helper.
    EXPECT_EQ(d.sim.get<RevivalState>(d.body), (RevivalState{3u, 9u}));
    d.sim.set(three, DeathConfirmIntent{false});
    // Actor 7 is still pressing, yet this tick only ends the revival. The new choice comes a tick
    // later and inherits none of the old progress.
    d.sim.tick();
    EXPECT_EQ(d.state(), CharacterLifeState::Dead) << "the other one does not take over on the same tick";
    EXPECT_EQ(d.sim.get<RevivalState>(d.body), (RevivalState{}));
    d.sim.tick();
    EXPECT_EQ(d.sim.get<RevivalState>(d.body), (RevivalState{7u, 0u})) << "chosen afresh, from 0";
}

// Each case changes one thing about a helper that would otherwise qualify. Root and silence do not
// matter; disarm, stun and knockdown rule the helper out.
TEST(Revival, OnlyAnAbleLivingCharacterTouchingTheBodyCounts) {
    struct Case {
        const char* what;
        std::function<void(Simulation&, engine::Entity)> setup;
        bool revives;
    };
    const Case cases[] = {
        {"able and touching", [](Simulation&, engine::Entity) {}, true},
        {"rooted and silenced still help",
         [](Simulation& s, engine::Entity e) {
             s.set(e, StatusEffectState{0, 0, 50, 0, 50});
         },
         true},
        {"disarmed",
         [](Simulation& s, engine::Entity e) {
             s.set(e, StatusEffectState{0, 0, 0, 50, 0});
         },
         false},
        {"stunned",
         [](Simulation& s, engine::Entity e) {
             s.set(e, StatusEffectState{0, 50, 0, 0, 0});
         },
         false},
        {"knocked down",
         [](Simulation& s, engine::Entity e) {
             s.set(e, StatusEffectState{50, 0, 0, 0, 0});
         },
         false},
        {"too far away",
         [](Simulation& s, engine::Entity e) {
             s.set(e, WorldPosition{3.0f, 0.0f});
         },
         false},
        {"dead itself",
         [](Simulation& s, engine::Entity e) {
             // Zero health kills the helper during the first tick, so the second tick begins with
             // a helper that is already dead.
             s.set(e, CharacterHealth{0.0f, 100.0f});
         },
         false},
        {"without hurt geometry",
         [](Simulation& s, engine::Entity e) {
             // A character name without content has no shape to touch the body with, so the helper
             // is turned down.
             s.set(e, sim_test::wd::identity::SelectedCharacter{"no_such_character"});
         },
         false},
    };
    for (const Case& c : cases) {
        DeadBody d({0.0f, 0.0f});
        const auto helper = d.sim.spawn("rogue", 2, {0.1f, 0.0f});
        d.sim.set(helper, DeathConfirmIntent{true});
        c.setup(d.sim, helper);
        // The 50-tick effects above outlast both ticks, so no helper becomes able again before the
        // check.
        d.sim.tick(2);
        EXPECT_EQ(d.state() == CharacterLifeState::Reviving, c.revives) << c.what;
    }
}

// The helper keeps pressing throughout, so this also shows that the owner's key wins when both are
// held.
TEST(Revival, TheOwnersPressAbandonsTheRevival) {
    DeadBody d({0.0f, 0.0f});
    const auto helper = d.sim.spawn("rogue", 2, {0.1f, 0.0f});
    d.sim.set(helper, DeathConfirmIntent{true});
    d.sim.tick(5);
    ASSERT_EQ(d.state(), CharacterLifeState::Reviving);
    d.hold(true);
    EXPECT_EQ(d.state(), CharacterLifeState::DeathConfirming);
    EXPECT_EQ(d.sim.get<RevivalState>(d.body), (RevivalState{}));
    // The tick that ends the revival already counts towards the owner's own confirmation.
    EXPECT_EQ(d.held(), 1u);
}

// NaN is the reason for the order: a comparison such as NaN <= 0 is false, so an unclamped NaN
// could pass for health above zero. A NaN maximum becomes 0 and pulls the current value down with
// it, which is why 50 of NaN ends in death.
TEST(CharacterLife, CorruptHealthIsClampedBeforeTheStateMachineReadsIt) {
    struct Case {
        CharacterHealth given;
        CharacterHealth expected;
        CharacterLifeState state;
    };
    const float nan = std::nanf("");
    for (const Case& c : {Case{{150.0f, 100.0f}, {100.0f, 100.0f}, CharacterLifeState::Alive},
                          Case{{nan, 100.0f}, {0.0f, 100.0f}, CharacterLifeState::Dead},
                          Case{{50.0f, nan}, {0.0f, 0.0f}, CharacterLifeState::Dead},
                          Case{{-4.0f, 100.0f}, {0.0f, 100.0f}, CharacterLifeState::Dead}}) {
        Simulation sim;
        const auto e = sim.spawn("hammerer", 1, {0.0f, 0.0f});
        sim.set(e, c.given);
        sim.tick();
        EXPECT_EQ(sim.get<CharacterHealth>(e), c.expected) << c.given.current << " of " << c.given.maximum;
        EXPECT_EQ(sim.get<CharacterLifeState>(e), c.state) << c.given.current << " of " << c.given.maximum;
    }
}

}  // namespace

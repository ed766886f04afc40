// The state the rollback check compares: every part of it moves the digest and is named when two worlds
// part; a restored snapshot replays exactly; and the check finds a fault planted in a system.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/ecs/ecs.hpp"
#include "harness_fixture.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_subworld04/arena_map.hpp"
#include "zandrel_subzandrel/jump_systems.hpp"
#include "zandrel_world_data/combat.hpp"

namespace {

using namespace sim_harness;
using harness_test::make_sim;
using harness_test::must;
namespace wd = zandrel_world_data;

// Set in one twin only: a system present in both writes a landing message while it is on.
struct EmitLanding {
    // Off by default, so the twins agree until a case turns it on in one of them.
    bool on = false;
};

void emit_landing(engine::Res<EmitLanding> emit,
                  engine::MessageWriter<zandrel_subzandrel::jump::JumpLanded> landed) {
    // The message has fixed contents and is written on each run while the flag is on, so it
    // depends on nothing but the flag.
    if (emit->on) landed.write({engine::Entity{0, 0}, {1, 2}});
}

// Two simulations built from the same options and scenario, and always stepped together. Because
// they are built alike, an entity handle taken from twin a also names the matching character in
// twin b, which the cases rely on when they use `first`.
struct Twins {
    std::unique_ptr<HeadlessSim> a = make_sim(Form::Authoritative, harness_test::mixed_options());
    std::unique_ptr<HeadlessSim> b = make_sim(Form::Authoritative, harness_test::mixed_options());
    std::vector<BotBinding> bots_a;
    std::vector<BotBinding> bots_b;
    engine::Entity first;

    Twins() {
        // Both twins get the resource and the system before the scenario runs, so their setup is
        // the same and only the flag's value can differ later.
        for (HeadlessSim* sim : {a.get(), b.get()}) {
            sim->app().insert_resource(EmitLanding{});
            sim->app().add_systems(engine::FixedUpdate, engine::system<emit_landing>().in_set(
                                                            zandrel_simulation::SimulationSet::Resolution));
        }
        bots_a = must(harness_test::mixed_scenario(3)(*a)).bots;
        bots_b = must(harness_test::mixed_scenario(3)(*b)).bots;
        first = bots_a.front().character;
    }
    void step(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            // Inputs go in before the tick that consumes them, and each twin is fed from its own
            // list of bots.
            feed_bots(*a, bots_a);
            feed_bots(*b, bots_b);
            a->step();
            b->step();
        }
    }
};

// The twins run three ticks and must agree, then one thing is changed. The hash must then differ,
// and first_difference must name the part, the kind of difference and, where the row says so, the
// entity.
TEST(StateDigest, EveryPartMovesTheDigestAndIsNamed) {
    struct Case {
        const char* name;
        std::function<void(Twins&)> change;  // applied to twin b after the last tick (or before it)
        std::string part;
        std::string detail;
        bool on_first;  // the difference is on the first character
    };
    const Case cases[] = {
        {"component value",
         [](Twins& t) { t.b->world().get_mut<wd::movement::WorldPosition>(t.first)->x += 0.5f; },
         "WorldPosition", "value", true},
        {"negative zero",
         [](Twins& t) {
             // Both twins get an insert, so only the sign of the zeros differs. Since 0.0f ==
             // -0.0f is true in C++, a comparison with == would miss this.
             t.a->world().insert(t.first, wd::combat::GazeDirection{0.0f, 0.0f});
             t.b->world().insert(t.first, wd::combat::GazeDirection{-0.0f, 0.0f});
         },
         "GazeDirection", "value", true},
        {"change mark alone",
         [](Twins& t) { t.b->world().get_mut<wd::movement::StaminaState>(t.first).set_changed(); },
         "StaminaState", "changed tick", true},
        {"component removed", [](Twins& t) { t.b->world().remove<wd::movement::DashState>(t.first); },
         "DashState", "only in the first", true},
        {"resource value",
         [](Twins& t) {
             // The arena for slot 9 goes straight into b's registry with no character in it, so no
             // entity differs.
             t.b->world().resource<zandrel_subworld04::Arenas>()->insert(
                 zandrel_subworld04::Subworld04Map::from_room(9, 1, 1));
         },
         "Arenas", "value", false},
        {"resource change mark alone",
         [](Twins& t) { t.b->world().resource_mut<zandrel_subzandrel::jump::OccupiedTiles>().set_changed(); },
         "OccupiedTiles", "changed tick", false},
        {"extra entity", [](Twins& t) { t.b->world().spawn(); }, "entities", "alive only in the second",
         false},
        {"world change tick", [](Twins& t) { t.b->world().set_change_tick(t.b->world().change_tick() + 1); },
         "change tick", "", false},
        {"message of the tick",
         [](Twins& t) {
             // A message exists only once a system has written it, so this case has to run a tick
             // after setting the flag. It steps both twins, which keeps their tick counts level.
             t.b->world().resource<EmitLanding>()->on = true;
             t.step(1);
         },
         "JumpLanded", "messages of the last tick", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves its twins different, so the next one needs a new pair.
        Twins twins;
        twins.step(3);
        // Without this agreement beforehand, a difference found below could not be put down to the
        // change.
        ASSERT_EQ(twins.a->state_hash(), twins.b->state_hash());
        ASSERT_FALSE(first_difference(*twins.a, *twins.b));

        c.change(twins);
        EXPECT_NE(twins.a->state_hash(), twins.b->state_hash());
        const auto d = first_difference(*twins.a, *twins.b);
        ASSERT_TRUE(d);
        EXPECT_NE(d->part.find(c.part), std::string::npos) << to_string(*d);
        EXPECT_NE(d->detail.find(c.detail), std::string::npos) << to_string(*d);
        if (c.on_first) {
            EXPECT_EQ(d->entity, twins.first) << to_string(*d);
        }
    }
}

// Twin a stays at tick 20 as the reference while b is captured, led astray for 30 ticks and
// restored. Both then run 40 more ticks and must agree after each one, which also catches state
// that shows its effect only later.
TEST(Snapshot, RestoreRewindsEverythingTheTickTouched) {
    Twins twins;
    twins.step(20);
    const WorldSnapshot snapshot = twins.b->capture();
    // This is a copy, not a reference: a reference would follow the rebuilt colliders and make the
    // comparison after the restore meaningless.
    const auto colliders =
        *twins.b->world().resource<zandrel_content::derived::WorldCollisionGeometryCatalog>();

    // Twin b wanders off: other inputs, a new arena (the colliders are rebuilt) and a late character.
    std::vector<BotBinding> strangers;
    // The detour uses separate bots, so bots_b are not fed during it and stay level with bots_a
    // for the replay.
    for (const BotBinding& bot : twins.bots_b) strangers.push_back({bot.character, ScriptedBot(99)});
    const engine::Entity late =
        must(twins.b->spawn_character({"mage", 50, 0, 0, ArenaPlacement{4, 2, 2, std::nullopt}, false}));
    for (int i = 0; i < 30; ++i) {
        feed_bots(*twins.b, strangers);
        twins.b->step();
    }
    // Proves that the detour really changed the colliders; otherwise the equality after the
    // restore would hold without restoring anything.
    ASSERT_NE(*twins.b->world().resource<zandrel_content::derived::WorldCollisionGeometryCatalog>(),
              colliders);

    ASSERT_TRUE(twins.b->restore(snapshot));
    EXPECT_FALSE(twins.b->world().alive(late));
    EXPECT_EQ(*twins.b->world().resource<zandrel_content::derived::WorldCollisionGeometryCatalog>(),
              colliders);
    for (int i = 0; i < 40; ++i) {
        twins.step(1);
        // The streamed text is evaluated only when the assertion fails, so first_difference is
        // dereferenced only when the hashes differ.
        ASSERT_EQ(twins.a->state_hash(), twins.b->state_hash())
            << "tick " << i << ": " << to_string(*first_difference(*twins.a, *twins.b));
    }
}

// Faults of the kind the check exists for: a system that keeps state of its own between ticks.
void drain_every_fifth_run(
    engine::Local<std::uint32_t> runs,
    engine::Query<const wd::identity::ActorId&, engine::Mut<wd::movement::StaminaState>> q) {
    // The counter lives in the system and not in the world, so replayed ticks raise it as well. A
    // straight run drains at tick 5; a run with replays reaches its fifth run at an earlier tick.
    if (++*runs % 5 != 0) return;
    for (auto [actor, stamina] : q)
        if (actor.value == 1) stamina->current -= 1.0f;
}

void touch_on_fourth_run(engine::Local<std::uint32_t> runs,
                         engine::Query<const wd::identity::ActorId&, engine::Mut<wd::movement::RunState>> q) {
    // Acts on the fourth run only and moves the change mark without touching the value, so the
    // report must say "changed tick".
    if (++*runs != 4) return;
    for (auto [actor, run] : q)
        if (actor.value == 1) run.set_changed();
}

TEST(RollbackCheck, NamesTheFirstComponentAndEntityThatDiverge) {
    struct Case {
        const char* name;
        std::function<void(engine::App&)> plant;
        std::string part;
        std::string detail;
    };
    const Case cases[] = {
        {"value from a system's own memory",
         [](engine::App& app) {
             app.add_systems(engine::FixedUpdate, engine::system<drain_every_fifth_run>().in_set(
                                                      zandrel_simulation::SimulationSet::Resolution));
         },
         "StaminaState", "value"},
        {"change mark from a system's own memory",
         [](engine::App& app) {
             app.add_systems(engine::FixedUpdate, engine::system<touch_on_fourth_run>().in_set(
                                                      zandrel_simulation::SimulationSet::Resolution));
         },
         "RunState", "changed tick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scenario honest = harness_test::mixed_scenario(4);
        // The fault is planted through the scenario, so any simulation set up with it has the same
        // systems, and the runs can part only through the system's private counter.
        const Scenario planted = [&](HeadlessSim& sim) {
            c.plant(sim.app());
            return honest(sim);
        };
        RollbackCheckOptions options;
        options.sim = harness_test::mixed_options();
        options.ticks = 50;
        options.rollback_ticks = 2;
        const auto report = must(run_rollback_check(options, planted));
        ASSERT_TRUE(report.mismatch);
        // Replays run the faulty system more often than the straight run within the first few ticks.
        EXPECT_LE(report.mismatch->tick, 5u);
        // One hash is kept per tick up to the mismatch: if the runs part at tick 4, there are
        // four.
        EXPECT_EQ(report.rolled_hashes.size(), report.mismatch->tick);
        const Difference& d = report.mismatch->difference;
        EXPECT_NE(d.part.find(c.part), std::string::npos) << to_string(d);
        EXPECT_NE(d.detail.find(c.detail), std::string::npos) << to_string(d);
        // Both faults touch actor 1 only, so this holds as long as mixed_scenario gives that actor
        // the entity {0, 0}.
        EXPECT_EQ(d.entity, (engine::Entity{0, 0})) << to_string(d);
    }
}

}  // namespace

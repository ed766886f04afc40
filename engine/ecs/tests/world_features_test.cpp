// Observers, the hierarchy, required components, resources of each kind, the clocks, type-erased values, and
// the snapshot/restore that a rollback relies on.
#include "engine/ecs/ecs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Exercises the world's features through small scenarios whose outcome is recorded as text lines,
// component values or durations and then compared exactly. Observer, resource and clock tests
// register systems or observers that write to a resource, run one or more frames, and read it back
// afterwards. The hierarchy and required-component tests call the world directly, with no schedule
// involved. The rollback tests go through the type's function table: take a snapshot, change the
// world, restore, and compare with a second snapshot. Ticks are run by hand there, so no clock
// influences the result.
struct Position {
    float x = 0.0f;
    friend bool operator==(const Position&, const Position&) = default;
};
struct Velocity {
    float x = 0.0f;
    friend bool operator==(const Velocity&, const Velocity&) = default;
};
struct Activated {
    int button = 0;
};
struct Log {
    std::vector<std::string> lines;
};
// Owns heap memory, so that a value destroyed twice or used after its end shows under the sanitizers.
struct Label {
    std::string text;
    friend bool operator==(const Label&, const Label&) = default;
};

// ---- observers -------------------------------------------------------------------------------------

TEST(Observers, RunWhenCommandsApplyInRegistrationOrderAndMayQueueCommands) {
    engine::App app;
    app.init_resource<Log>();
    app.add_observer([](engine::Observed<Activated> t, engine::ResMut<Log> log) {
        log->lines.push_back("first " + std::to_string(t->button));
    });
    app.add_observer([](engine::Observed<Activated> t, engine::ResMut<Log> log, engine::Commands commands) {
        log->lines.push_back("second " + std::to_string(t->button));
        commands.spawn(Position{float(t->button)});  // applied after the commands being applied now
    });
    app.add_observer([](engine::Observed<engine::ComponentAdded<Position>> t, engine::ResMut<Log> log) {
        log->lines.push_back("position added " + std::to_string(t.target().index));
    });
    app.add_systems(engine::Update, [](engine::Commands commands, engine::ResMut<Log> log) {
        commands.trigger(Activated{7});
        // Logged after the trigger is queued but expected as the first line, which is what proves
        // the deferral.
        log->lines.push_back("system queued");  // nothing has run yet: commands are deferred
    });
    app.update_by(engine::Duration{0});

    const auto& lines = app.world().resource<Log>()->lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "system queued");
    EXPECT_EQ(lines[1], "first 7");
    EXPECT_EQ(lines[2], "second 7");
    // Only the prefix is compared, because the index of the entity spawned by the second observer
    // is not part of what is tested. The line coming last shows that the spawn waited for both
    // Activated observers.
    EXPECT_EQ(lines[3].rfind("position added", 0), 0u);
}

TEST(Observers, EntityTargetedEventsReachOnlyThatEntitysObserver) {
    engine::App app;
    app.init_resource<Log>();
    engine::World& world = app.world();
    const engine::Entity a = world.spawn();
    const engine::Entity b = world.spawn();
    // The observers are themselves added by commands, in Startup, so they must have been applied
    // before Update triggers the event within the same update_by call.
    app.add_systems(engine::Startup, [a, b](engine::Commands commands) {
        commands.entity(a).observe([](engine::Observed<Activated> t, engine::ResMut<Log> log) {
            log->lines.push_back("a saw " + std::to_string(t->button));
        });
        commands.entity(b).observe([](engine::Observed<Activated> t, engine::ResMut<Log> log) {
            log->lines.push_back("b saw " + std::to_string(t->button));
        });
    });
    app.add_systems(engine::Update,
                    [b](engine::Commands commands) { commands.trigger_for(Activated{2}, b); });
    app.update_by(engine::Duration{0});
    // Exactly one line: an event delivered to both observers would also leave "a saw 2".
    EXPECT_EQ(app.world().resource<Log>()->lines, std::vector<std::string>{"b saw 2"});
}

// Works on a bare World, so the hooks have to run from the insert and remove calls themselves,
// with no frame to apply anything. The first insert logs "add" then "insert", the second only
// "insert", and the removal reads the latest value, 2.
TEST(Observers, ComponentHooksFollowAddInsertAndRemove) {
    engine::World world;
    world.insert_resource(Log{});
    world.add_observer([](engine::Observed<engine::ComponentAdded<Position>>, engine::ResMut<Log> log) {
        log->lines.push_back("add");
    });
    world.add_observer([](engine::Observed<engine::ComponentInserted<Position>>, engine::ResMut<Log> log) {
        log->lines.push_back("insert");
    });
    world.add_observer([](engine::Observed<engine::ComponentRemoved<Position>> t,
                          engine::Query<const Position&> positions, engine::ResMut<Log> log) {
        // The value is still there while the hook runs.
        const auto row = positions.get(t.target());
        // The fallback text turns a value that vanished too early into a readable mismatch instead
        // of a dereference of an empty optional.
        log->lines.push_back(row ? "remove " + std::to_string(int(std::get<0>(*row).x)) : "remove (gone)");
    });
    const engine::Entity e = world.spawn();
    world.insert(e, Position{1});
    world.insert(e, Position{2});  // a replacement is an insert, not an add
    world.remove<Position>(e);
    EXPECT_EQ(world.resource<Log>()->lines,
              (std::vector<std::string>{"add", "insert", "insert", "remove 2"}));
}

// ---- hierarchy and required components -------------------------------------------------------------

TEST(Hierarchy, ReparentingKeepsComponentsAndRecursiveDespawnIsIdempotent) {
    engine::World world;
    const engine::Entity root = world.spawn();
    const engine::Entity other = world.spawn();
    const engine::Entity child = world.spawn_with(Position{5});
    const engine::Entity grandchild = world.spawn();
    ASSERT_TRUE(world.set_parent(child, root));
    ASSERT_TRUE(world.set_parent(grandchild, child));

    // Moves the child together with its subtree: the grandchild stays linked to the child, so the
    // chain becomes other, child, grandchild. The cycle check and the recursive despawn below both
    // depend on that chain.
    ASSERT_TRUE(world.set_parent(child, other));
    EXPECT_EQ(world.get<engine::Parent>(child)->entity, other);
    EXPECT_EQ(world.get<Position>(child)->x, 5.0f) << "re-parenting leaves the child's own data alone";
    // Accepts either outcome for a parent that lost its last child: the Children component may be
    // gone or may remain with an empty list.
    EXPECT_FALSE(world.has<engine::Children>(root) && !world.get<engine::Children>(root)->entities.empty());
    EXPECT_EQ(world.get<engine::Children>(other)->entities, std::vector<engine::Entity>{child});

    EXPECT_FALSE(world.set_parent(other, grandchild)) << "a link that closes a cycle is refused";

    world.despawn_with_descendants(other);
    EXPECT_FALSE(world.alive(other));
    EXPECT_FALSE(world.alive(child));
    EXPECT_FALSE(world.alive(grandchild));
    EXPECT_TRUE(world.alive(root));
    world.despawn_with_descendants(other);  // gone already: nothing happens, nothing crashes
    // Four entities were spawned and three went with the subtree, leaving root. The repeated
    // despawn must not lower the count further.
    EXPECT_EQ(world.entity_count(), 1u);
}

TEST(RequiredComponents, InsertAddsTheDefaultOnlyWhenMissing) {
    engine::World world;
    // Declares that a Position brings a Velocity along. The rule is set before the spawns below
    // and is expected to hold for spawn_with as well as for insert.
    world.require_component<Position, Velocity>();
    const engine::Entity plain = world.spawn_with(Position{1});
    ASSERT_NE(world.get<Velocity>(plain), nullptr);
    EXPECT_EQ(world.get<Velocity>(plain)->x, 0.0f);

    // Here the required component arrives first with 3, so a rule that added its default
    // unconditionally would reset it to 0.
    const engine::Entity moving = world.spawn_with(Velocity{3});
    world.insert(moving, Position{2});
    EXPECT_EQ(world.get<Velocity>(moving)->x, 3.0f) << "an existing value is kept";
}

// ---- resources -------------------------------------------------------------------------------------

struct Gamepads {
    int connected = 0;
};
struct Settings {
    int volume = 5;
};

TEST(Resources, InitKeepsInsertReplacesOptionalAndMainThreadAccess) {
    engine::App app;
    app.insert_resource(Settings{9});
    app.init_resource<Settings>();
    EXPECT_EQ(app.world().resource<Settings>()->volume, 9) << "init keeps what is there";

    app.insert_main_thread_resource(Gamepads{2});
    app.init_resource<Log>();
    // Chained so that the log order is fixed. Velocity is used as a resource type that was never
    // inserted, which makes the first parameter the absent case.
    app.add_systems(engine::Update,
                    engine::chain(
                        [](engine::OptionRes<Velocity> missing, engine::OptionRes<Settings> present,
                           engine::ResMut<Log> log) {
                            log->lines.push_back(std::string(missing ? "velocity" : "no velocity") + ", " +
                                                 (present ? "settings" : "no settings"));
                        },
                        [](engine::MainThreadRes<Gamepads> pads, engine::ResMut<Log> log) {
                            log->lines.push_back("pads " + std::to_string(pads->connected));
                        },
                        [](engine::Res<Gamepads>, engine::ResMut<Log> log) {
                            log->lines.push_back("main-thread resource reached as an ordinary one");
                        }));
    {
        engine::log::Capture capture;
        app.update_by(engine::Duration{0});
    }
    // Two lines from three systems: the one that asks for Gamepads through a plain Res must not
    // get to run its body, while the systems before it are unaffected.
    EXPECT_EQ(app.world().resource<Log>()->lines,
              (std::vector<std::string>{"no velocity, settings", "pads 2"}));

    app.insert_resource(Settings{1});
    EXPECT_EQ(app.world().resource<Settings>()->volume, 1) << "insert replaces";
}

// ---- clocks ----------------------------------------------------------------------------------------

struct Seen {
    std::vector<engine::Duration> frame_deltas;
    std::vector<engine::Duration> fixed_deltas;
};

TEST(Clocks, VirtualClockClampsThenScalesAndFixedSchedulesSeeTheFixedStep) {
    engine::App app;
    // In nanoseconds, one sixtieth of a second rounded up.
    const engine::Duration step{16'666'667};
    ASSERT_TRUE(app.world().resource_mut<engine::FixedTime>()->set_timestep(step));
    app.init_resource<Seen>();
    app.add_systems(engine::Update, [](engine::Res<engine::Time> time, engine::ResMut<Seen> seen) {
        seen->frame_deltas.push_back(time->delta());
    });
    app.add_systems(engine::FixedUpdate, [](engine::Res<engine::Time> time, engine::ResMut<Seen> seen) {
        seen->fixed_deltas.push_back(time->delta());
    });
    using std::chrono::milliseconds;
    app.update_by(milliseconds(10));
    app.world().resource_mut<engine::VirtualTime>()->set_relative_speed(2.0);
    app.update_by(milliseconds(10));
    app.update_by(std::chrono::seconds(3));  // a stall: clamped to 250 ms, then doubled

    const Seen& seen = *app.world().resource<Seen>();
    // The third delta fixes the order of operations: min(3000, 250) * 2 = 500, whereas scaling
    // first and clamping afterwards would give 250.
    EXPECT_EQ(seen.frame_deltas,
              (std::vector<engine::Duration>{milliseconds(10), milliseconds(20), milliseconds(500)}));
    // 530 ms of virtual time hold 31 whole 60 Hz steps, each seen as exactly one timestep.
    EXPECT_EQ(seen.fixed_deltas.size(), 31u);
    for (const auto d : seen.fixed_deltas) EXPECT_EQ(d, step);
    // Real time ignores both the clamp and the speed: 10 + 10 + 3000 ms.
    EXPECT_EQ(app.world().resource<engine::RealTime>()->elapsed(), milliseconds(3020));
}

// Uses update(), which reads the actual clock, unlike update_by. The first frame has no earlier
// reading to measure from, so the time spent building the app must not appear as a delta.
TEST(Clocks, RealClockFirstDeltaIsZero) {
    engine::App app;
    app.update();
    EXPECT_EQ(app.world().resource<engine::RealTime>()->delta(), engine::Duration{0});
}

// ---- rollback support ------------------------------------------------------------------------------

void integrate(engine::Query<engine::Mut<Position>, const Velocity&> movers) {
    for (auto [position, velocity] : movers) position->x += velocity.x;
}

TEST(Rollback, RestoringASnapshotAndReplayingTheFixedTickGivesTheSameState) {
    engine::App app;
    app.add_systems(engine::FixedUpdate, engine::system<integrate>());
    engine::World& world = app.world();
    engine::ComponentFns& positions = world.register_component<Position>();
    world.spawn_with(Position{0}, Velocity{1});
    world.spawn_with(Position{10}, Velocity{-2});
    world.spawn_with(Position{4});  // no velocity: never moves

    app.update_by(engine::Duration{0});  // start-up
    const auto before = positions.snapshot(world);
    // Runs the fixed schedule directly instead of through elapsed time. After two ticks the
    // positions go from 0, 10, 4 to 2, 6, 4.
    engine::run_fixed_main(world);
    engine::run_fixed_main(world);
    const auto after_two = positions.snapshot(world);
    EXPECT_FALSE(positions.snapshots_equal(*before, *after_two));

    // Only Position is put back. That suffices for the replay because nothing here changes a
    // Velocity.
    positions.restore(world, *before);
    EXPECT_TRUE(positions.snapshots_equal(*before, *positions.snapshot(world)));
    // Marks the ticks that follow as a replay; it has to be cleared again afterwards, or later
    // ticks would still count as one.
    world.resource_mut<engine::Rollback>()->active = true;
    engine::run_fixed_main(world);
    engine::run_fixed_main(world);
    world.resource_mut<engine::Rollback>()->active = false;
    EXPECT_TRUE(positions.snapshots_equal(*after_two, *positions.snapshot(world)));

    // The table copies and compares single values without knowing the type.
    const engine::Entity e = world.spawn_with(Position{3});
    // The clone has to own its value, since the component it was taken from is removed below and
    // then rebuilt from it.
    const engine::ErasedValue copy = positions.clone(positions.get(world, e));
    ASSERT_NE(copy.get<Position>(), nullptr);
    EXPECT_TRUE(positions.equal(copy.data(), positions.get(world, e)));
    EXPECT_TRUE(positions.remove(world, e));
    EXPECT_TRUE(positions.insert(world, e, copy.data()));
    EXPECT_EQ(world.get<Position>(e)->x, 3.0f);
}

// A value held inside the object (small, trivially copyable), one too large for that, and one that owns
// memory: each survives its source, reads back only as its own type, and leaves its source empty when
// moved.
struct Wide {
    float values[16] = {};
    friend bool operator==(const Wide&, const Wide&) = default;
};

// T must not be Velocity, because a lookup by that type serves as the mismatch that has to return
// null. A failed ASSERT leaves only this function, so the caller still goes on to its other
// samples.
template <class T>
void check_erased_value(const T& sample) {
    engine::ErasedValue copy;
    {
        const auto original = engine::ErasedValue::of(sample);
        // The source dies at the end of this block, so a copy that shared storage with it would be
        // left dangling for the checks below.
        copy = original;
    }
    ASSERT_TRUE(copy);
    ASSERT_NE(copy.get<T>(), nullptr);
    EXPECT_EQ(*copy.get<T>(), sample);
    EXPECT_EQ(copy.get<Velocity>(), nullptr);
    EXPECT_EQ(copy.data(), copy.get<T>());
    engine::ErasedValue moved(std::move(copy));
    EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
    EXPECT_EQ(copy.data(), nullptr);
    ASSERT_NE(moved.get<T>(), nullptr);
    EXPECT_EQ(*moved.get<T>(), sample);
    engine::ErasedValue assigned;
    // Move assignment is checked separately from move construction, here into an object that
    // starts out empty.
    assigned = std::move(moved);
    EXPECT_FALSE(moved);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(*assigned.get<T>(), sample);
}

TEST(ErasedValues, CopiesOutliveTheirSourceAndMovesLeaveItEmpty) {
    check_erased_value(Position{2.5f});
    Wide wide;
    // Only the last element is set, so a copy that stops short of the full 64 bytes compares
    // unequal.
    wide.values[15] = 7.0f;
    check_erased_value(wide);
    check_erased_value(Label{"a label long enough to live on the heap of its own string"});
    EXPECT_FALSE(engine::ErasedValue{});
    EXPECT_EQ(engine::ErasedValue{}.data(), nullptr);
}

TEST(Rollback, RestoringBringsBackRemovedValuesDropsLaterOnesAndSkipsEntitiesThatAreGone) {
    engine::App app;
    engine::World& world = app.world();
    engine::ComponentFns& labels = world.register_component<Label>();
    // Long enough that the label text cannot fit a small-string buffer, so the snapshot has to
    // make real copies of heap-owning values.
    const std::string long_text(64, 'x');
    // Four starting points for restore: a value that will be altered, one that will be removed, an
    // entity with none that will gain one, and an entity that will be despawned.
    const engine::Entity changed = world.spawn_with(Label{"changed " + long_text});
    const engine::Entity removed = world.spawn_with(Label{"removed " + long_text});
    const engine::Entity bare = world.spawn();
    const engine::Entity despawned = world.spawn_with(Label{"despawned " + long_text});
    const auto before = labels.snapshot(world);

    // Without this jump the later writes could carry the same ticks as the saved ones, and the
    // tick comparison at the end would hold even if restore ignored them.
    world.set_change_tick(world.change_tick() + 5);  // what follows happens in later ticks
    world.get_mut<Label>(changed)->text = "other " + long_text;
    ASSERT_TRUE(world.remove<Label>(removed));
    ASSERT_TRUE(world.insert(bare, Label{"added later " + long_text}));
    ASSERT_TRUE(world.despawn(despawned));
    // May reuse the slot freed just above; restore must then tell the two entities apart and not
    // give the old label to the new one.
    const engine::Entity newcomer = world.spawn_with(Label{"newcomer " + long_text});

    labels.restore(world, *before);
    ASSERT_NE(world.get<Label>(changed), nullptr);
    EXPECT_EQ(world.get<Label>(changed)->text, "changed " + long_text);
    ASSERT_NE(world.get<Label>(removed), nullptr);
    EXPECT_EQ(world.get<Label>(removed)->text, "removed " + long_text);
    EXPECT_EQ(world.get<Label>(bare), nullptr);
    EXPECT_EQ(world.get<Label>(newcomer), nullptr);  // whether or not it took the despawned one's slot
    const auto after = labels.snapshot(world);
    // The despawned entity is missing although the snapshot held its label: restore puts values
    // back on living entities but does not revive dead ones.
    const std::vector<engine::Entity> kept{changed, removed};
    EXPECT_EQ(after->entities, kept);
    // The change ticks come back too, so that change detection after a rollback sees the saved history.
    EXPECT_EQ(after->added, (std::vector<engine::Tick>{before->added[0], before->added[1]}));
    // Positions 0 and 1 of the first snapshot belong to the entities spawned first, the changed
    // and the removed one, matching the order in kept.
    EXPECT_EQ(after->changed, (std::vector<engine::Tick>{before->changed[0], before->changed[1]}));
}

}  // namespace

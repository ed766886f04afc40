// Deferred commands: applied after each system (a chain member sees the previous member's spawn, with the
// id handed out at once); a command on an entity gone by then warns and is dropped.
#include "engine/ecs/ecs.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct Marker {};
struct Health {
    int value = 0;
};

// Carries the id from the spawning system to the test, together with what the next chain member
// found.
struct Spawned {
    engine::Entity id;
    std::vector<engine::Entity> seen_by_next;
};

// The id is stored while the spawn is still only queued, so the test can later compare it with the
// real entity.
void spawn_marked(engine::Commands commands, engine::ResMut<Spawned> spawned) {
    spawned->id = commands.spawn(Marker{}, Health{3}).id();
}

void look_for_marked(engine::Query<engine::Entity, const Health&, engine::With<Marker>> marked,
                     engine::ResMut<Spawned> spawned) {
    for (auto [e, health] : marked)
        if (health.value == 3) spawned->seen_by_next.push_back(e);
}

TEST(Commands, ChainMemberSeesThePreviousMembersSpawn) {
    engine::App app;
    app.init_resource<Spawned>();
    app.add_systems(engine::Update, engine::chain(spawn_marked, look_for_marked));
    app.update_by(engine::Duration{0});
    const Spawned& s = *app.world().resource<Spawned>();
    ASSERT_FALSE(s.id.is_null());
    EXPECT_EQ(s.seen_by_next, std::vector<engine::Entity>{s.id}) << "the id handed out is the entity spawned";
}

// Each case queues one command against an entity that dies earlier in the same flush, then checks
// the warning and that the two surviving entities are untouched.
TEST(Commands, CommandOnAGoneEntityWarnsAndIsDropped) {
    struct Case {
        const char* what;
        std::function<void(engine::Commands&, engine::Entity gone, engine::Entity other)> queue;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"insert",
         [](engine::Commands& c, engine::Entity gone, engine::Entity) { c.insert(gone, Health{1}); }, true},
        {"remove", [](engine::Commands& c, engine::Entity gone, engine::Entity) { c.remove<Health>(gone); },
         true},
        {"despawn", [](engine::Commands& c, engine::Entity gone, engine::Entity) { c.despawn(gone); }, true},
        {"set_parent",
         [](engine::Commands& c, engine::Entity gone, engine::Entity o) { c.set_parent(gone, o); }, true},
        {"trigger_for",
         [](engine::Commands& c, engine::Entity gone, engine::Entity) { c.trigger_for(Marker{}, gone); },
         true},
        {"despawn_with_descendants (idempotent)",
         [](engine::Commands& c, engine::Entity gone, engine::Entity) { c.despawn_with_descendants(gone); },
         false},
    };
    for (const Case& c : cases) {
        engine::World world;
        const engine::Entity gone = world.spawn_with(Health{5});
        const engine::Entity other = world.spawn_with(Health{6});
        // Created for each case, so a warning from one case cannot satisfy the next.
        engine::log::Capture capture;
        engine::Commands commands = world.commands();
        // Earlier commands despawn the entity and reuse its slot; the stale id must not reach the new one.
        engine::Entity reused;
        // In the flush, the despawn frees the slot, the pushed command spawns into it under a
        // higher generation, and the case's command then arrives with the old generation.
        commands.despawn(gone);
        commands.push([&reused](engine::World& w) { reused = w.spawn_with(Health{7}); });
        c.queue(commands, gone, other);
        world.flush();
        // Without slot reuse the case would prove little, because the stale index would not point
        // at a living entity.
        ASSERT_EQ(reused.index, gone.index);
        EXPECT_EQ(capture.contains(engine::log::Level::Warn, "gone"), c.warns) << c.what;
        // The insert case would leave 1 here if only the index were compared, and the remove case
        // would leave no Health at all.
        EXPECT_EQ(world.get<Health>(reused)->value, 7) << c.what;
        EXPECT_EQ(world.get<Health>(other)->value, 6) << c.what;
        // Catches a set_parent that went through, which would put Parent on the reused slot and
        // Children on the other entity.
        EXPECT_FALSE(world.has<engine::Parent>(reused) || world.has<engine::Children>(other)) << c.what;
        // Two were spawned, one was despawned and one was spawned again.
        EXPECT_EQ(world.entity_count(), 2u) << c.what;
    }
}

}  // namespace

// Arena visuals: the map copy follows the replicated instances (stale slots out, missing slots in,
// ascending), the ground and trees of one arena, the missing-tree error, the clean-up's change flag and the
// stores returning to their baseline after many arenas.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "hud_support.hpp"
#include "subzandrel_support.hpp"
#include "zandrel_client/arena/arena.hpp"
#include "zandrel_client/frame_stats/frame_stats.hpp"

namespace {

using namespace hud_test;
using zandrel_client::arena::ArenaVisual;
using zandrel_client::tessary::CharacterAssetLibrary;
using zandrel_subworld04::Arenas;
using zandrel_subworld04::Subworld04Map;
using zandrel_world_data::subworld::ArenaInstance;

// Runs a small game app frame by frame and compares its arena entities and map resource with the
// instances placed in the world. The fixture installs the sync, the clean-up and a change counter;
// a test then spawns, edits or despawns instances, runs a frame and looks at the outcome. A test
// must call use() before its first frame, because that call supplies the library and registers the
// systems.
struct ArenaChanges {
    int value = 0;
};

// Diverts log records into a list for as long as the object lives. The sink holds a pointer to
// this object, so it must stay where it is, and the destructor has to put the previous sink back
// before the list goes away.
struct LogLines {
    std::vector<engine::log::Record> records;
    engine::log::Sink previous;
    LogLines() {
        previous = engine::log::set_sink([this](const engine::log::Record& r) { records.push_back(r); });
    }
    ~LogLines() { engine::log::set_sink(previous); }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& r : records)
            if (r.level == engine::log::Level::Error) out.push_back(r.target + ": " + r.message);
        return out;
    }
};

struct ArenaVisuals : ::testing::Test {
    HudApp hud;
    engine::World& world() { return hud.world(); }

    void use(const CharacterAssetLibrary& library) {
        world().insert_resource(library);
        world().init_resource<Arenas>();
        world().init_resource<ArenaChanges>();
        hud.app.add_systems(engine::Update, engine::system<zandrel_client::arena::sync_arenas>());
        hud.app.add_systems(kLeaveGame, engine::system<zandrel_client::arena::cleanup_arenas>());
        // Running in Last lets the counter see what Update changed in the same frame. It counts
        // frames in which Arenas was marked changed, not single writes, and tests compare two
        // readings instead of relying on the total.
        hud.app.add_systems(engine::Last,
                            engine::system([](engine::Res<Arenas> a, engine::ResMut<ArenaChanges> n) {
                                if (a.is_changed()) ++n->value;
                            }));
    }
    int changes() { return world().resource<ArenaChanges>()->value; }
    // Requires use() to have run, as the resource is dereferenced without a check.
    const Arenas& arenas() { return *world().resource<Arenas>(); }
    // The ground entity of a slot (it alone counts triangles) and its tree roots, in spawn order.
    std::vector<engine::Entity> grounds(std::uint16_t slot) {
        std::vector<engine::Entity> out;
        for (auto [e, v] : world()
                               .query<engine::Entity, const ArenaVisual&,
                                      engine::With<zandrel_client::frame_stats::DrawnTriangles>>())
            if (v.slot == slot) out.push_back(e);
        return out;
    }
    std::vector<engine::Entity> trees(std::uint16_t slot) {
        std::vector<engine::Entity> out;
        for (auto [e, v] : world()
                               .query<engine::Entity, const ArenaVisual&,
                                      engine::Without<zandrel_client::frame_stats::DrawnTriangles>>())
            if (v.slot == slot) out.push_back(e);
        return out;
    }
    void cleanup() { hud.leave_game(); }
};

TEST_F(ArenaVisuals, OneArenaGroundAndTreesBuiltOnce) {
    use(subzandrel_test::embedded_library());
    const engine::Entity instance = world().spawn_with(ArenaInstance{0, 12, 40});
    hud.frame();
    const Subworld04Map expected = Subworld04Map::from_room(0, 12, 40);
    ASSERT_TRUE(arenas().contains(0));
    EXPECT_EQ(*arenas().get(0), expected);

    const auto ground = grounds(0);
    ASSERT_EQ(ground.size(), 1u);
    const auto* t = world().get<engine::Transform>(ground[0]);
    EXPECT_EQ(t->translation, (glm::vec3{-306.0f, -26.0f, -10.0f}));
    EXPECT_EQ(t->scale, (glm::vec3{4.0f, 4.0f, 1.0f}));
    EXPECT_GT(world().get<zandrel_client::frame_stats::DrawnTriangles>(ground[0])->count, 0u);

    const auto roots = trees(0);
    // Without this check an empty room would let the loop below pass without testing a single
    // tree.
    ASSERT_FALSE(expected.trees.empty()) << "room (12, 40) is expected to hold trees";
    ASSERT_EQ(roots.size(), expected.trees.size());
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const glm::vec2 p = expected.trees[i].position;
        // Depth follows from height on the map: a tree at y = 20 gets z = -2 and one at y = 10
        // gets z = -1, so the lower tree is drawn in front.
        EXPECT_EQ(world().get<engine::Transform>(roots[i])->translation, (glm::vec3{p, -0.1f * p.y})) << i;
        EXPECT_FALSE(world().get<engine::Children>(roots[i])->entities.empty())
            << "the tree's parts hang under it";
    }

    // Read after the build, so that the three idle frames that follow must leave the counter, the
    // ground entity and the stores exactly as they were.
    const int after_build = changes();
    const auto stores = hud.stores();
    for (int i = 0; i < 3; ++i) hud.frame();
    EXPECT_EQ(changes(), after_build) << "a steady instance changes nothing";
    EXPECT_EQ(grounds(0), ground);
    EXPECT_EQ(hud.stores(), stores);
    (void)instance;
}

TEST_F(ArenaVisuals, FollowsInstancesInSlotOrder) {
    use(subzandrel_test::embedded_library());
    // Two instances, slots 2 and 0, met in that order: slot 0 is built (spawned) first.
    world().spawn_with(ArenaInstance{2, 3, 3});
    const engine::Entity zero = world().spawn_with(ArenaInstance{0, 12, 40});
    hud.frame();
    ASSERT_EQ(grounds(0).size(), 1u);
    ASSERT_EQ(grounds(2).size(), 1u);
    // The entity index stands in for spawn order: slot 0 must have the smaller one although its
    // instance was added second.
    EXPECT_LT(grounds(0)[0].index, grounds(2)[0].index);

    // The same slot named again later in the query wins.
    world().spawn_with(ArenaInstance{0, 5, 6});
    hud.frame();
    // Two instances claim slot 0 at this point, rooms (12, 40) and (5, 6), and x = 5 shows that
    // the later one was taken.
    EXPECT_EQ(arenas().get(0)->room_x, 5u);

    // Re-roomed in place: the old visuals go and the new arena stands in the same frame.
    const auto old_ground = grounds(0);
    // Removing the first claimant leaves only room (5, 6) in slot 0; the loop then edits it in
    // place to (13, 6), which is why the trees are compared with that room below.
    world().despawn(zero);
    for (auto [e, i] : world().query<engine::Entity, engine::Mut<ArenaInstance>>())
        if (i.get().slot == 0) i->room_x = 13;
    hud.frame();
    ASSERT_EQ(grounds(0).size(), 1u);
    EXPECT_NE(grounds(0)[0], old_ground[0]);
    // A new ground entity alone would not prove that the old one was removed.
    EXPECT_FALSE(world().alive(old_ground[0]));
    EXPECT_EQ(arenas().get(0)->room_x, 13u);
    EXPECT_EQ(trees(0).size(), Subworld04Map::from_room(0, 13, 6).trees.size());

    // The instance disappears: map and visuals go.
    for (auto [e, i] : world().query<engine::Entity, const ArenaInstance&>())
        if (i.slot == 2) world().despawn(e);
    hud.frame();
    EXPECT_FALSE(arenas().contains(2));
    EXPECT_TRUE(grounds(2).empty());
    EXPECT_TRUE(trees(2).empty());
    EXPECT_TRUE(arenas().contains(0));
}

TEST_F(ArenaVisuals, WithoutTreePropOneErrorPerBuildAndTheMapStillInserted) {
    // An empty library has no tree prop, which leads to the error while the ground can still be
    // built.
    use(CharacterAssetLibrary{});
    LogLines log;
    world().spawn_with(ArenaInstance{0, 12, 40});
    world().spawn_with(ArenaInstance{1, 12, 40});
    hud.frame();
    // The second frame would double the errors if they were logged per frame and not per build.
    hud.frame();
    // One line for each of the two slots.
    const std::vector<std::string> expected(
        2, "zandrel_client::arena: cannot render arena trees: no tree Asset");
    EXPECT_EQ(log.errors(), expected);
    EXPECT_TRUE(arenas().contains(0));
    EXPECT_TRUE(arenas().contains(1));
    EXPECT_EQ(grounds(0).size(), 1u);
    EXPECT_TRUE(trees(0).empty());
}

TEST_F(ArenaVisuals, CleanupEmptiesArenasAndSignalsOnlyARealChange) {
    use(subzandrel_test::embedded_library());
    world().spawn_with(ArenaInstance{0, 12, 40});
    world().spawn_with(ArenaInstance{1, 3, 3});
    hud.frame();
    // The instances go first, otherwise the sync in the next frame would build the arenas again
    // after the clean-up.
    for (auto [e] : world().query<engine::Entity, engine::With<ArenaInstance>>()) world().despawn(e);
    // Leaving the game screen runs the clean-up before the arenas' own sync would notice.
    const int before = changes();
    cleanup();
    hud.frame();
    EXPECT_TRUE(arenas().empty());
    EXPECT_TRUE((world().query<engine::Entity, engine::With<ArenaVisual>>().empty()));
    // Exactly one more: the sync that runs after the clean-up finds nothing left to alter and must
    // not mark the resource again.
    EXPECT_EQ(changes(), before + 1);

    cleanup();
    hud.frame();
    EXPECT_EQ(changes(), before + 1) << "an empty Arenas is left untouched";
}

TEST_F(ArenaVisuals, FiftyArenasOpenedAndClosedLeaveTheStoresAtBaseline) {
    use(subzandrel_test::embedded_library());
    hud.frame();
    // Taken after a frame without arenas, so assets that the app itself loads belong to the
    // baseline.
    const auto baseline = hud.stores();
    for (std::uint16_t i = 0; i < 50; ++i) {
        // Slots cycle through 0, 1 and 2 while the room changes each time, so slots are reused
        // with new content: round 4 is slot 1 in room (4, 40).
        const engine::Entity instance = world().spawn_with(
            ArenaInstance{static_cast<std::uint16_t>(i % 3), static_cast<std::uint16_t>(i), 40});
        hud.frame();
        // Shows that the arena really added assets; without it the final comparison could pass
        // with nothing ever built.
        ASSERT_GT(hud.stores()[2], baseline[2]);
        world().despawn(instance);
        hud.frame();
    }
    hud.frame();
    EXPECT_EQ(hud.stores(), baseline);
}

}  // namespace

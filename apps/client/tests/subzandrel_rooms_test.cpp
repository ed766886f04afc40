// Room visuals: nearest-first builds and the "rooms" record, dropping beyond reach + 1, the detail levels
// with their hysteresis and per-frame limit, shared meshes for equal layouts, test-mode dots, clipped
// candidates for huge reaches and far rooms, and the clean-up on leaving the game screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ecs/ecs.hpp"
#include "subzandrel_support.hpp"
#include "zandrel_client/frame_stats/frame_stats.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_subzandrel/map.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace {

using namespace subzandrel_test;
using zandrel_client::subzandrel::ActiveView;
using zandrel_client::subzandrel::RenderedAnkh;
using zandrel_client::subzandrel::RenderedRoom;
using zandrel_client::subzandrel::RoomCoord;
using zandrel_client::subzandrel::RoomFlatObjects;
using zandrel_client::subzandrel::RoomObjectIcons;
using zandrel_client::subzandrel::RoomVisuals;
using zandrel_client::subzandrel::ViewZoom;
using zandrel_world_data::subworld::SubworldId;

// A copy of the built-in map with some rooms' objects rewritten.
class EditedObjects {
  public:
    // The table is copied because layout rewrites object bytes, and the built-in one has to stay
    // as it is for the other tests.
    EditedObjects()
        : bytes_(zandrel_subzandrel::world_map::built_in_table().begin(),
                 zandrel_subzandrel::world_map::built_in_table().end()),
          override_(zandrel_subzandrel::world_map::Table(bytes_.data(), bytes_.size())) {}
    // Trees on the given room tiles only.
    void layout(RoomCoord room, std::initializer_list<std::pair<int, int>> trees) {
        namespace dim = zandrel_map_data::dimensions;
        // Clears the whole room first, so none of the built-in map's objects survive beside the
        // given trees. A room is 23 by 13 tiles: room (10, 10) starts at tile (230, 130). The
        // index is dereferenced unchecked, so the room must lie on the map.
        for (int j = 0; j < 13; ++j)
            for (int i = 0; i < 23; ++i)
                bytes_[dim::OBJECT_LAYER_OFFSET + *dim::tile_index(room.x * 23 + i, room.y * 13 + j)] = 0;
        for (auto [i, j] : trees)
            bytes_[dim::OBJECT_LAYER_OFFSET + *dim::tile_index(room.x * 23 + i, room.y * 13 + j)] = 1;
    }

  private:
    // Declared before the override, which is built on a pointer into it: members are constructed
    // in this order and destroyed in reverse. The vector must not be resized while the override
    // lives, so layout overwrites bytes in place.
    std::vector<std::uint8_t> bytes_;
    zandrel_subzandrel::world_map::TestTableOverride override_;
};

// An app with just the two systems under test. A test sets the view and the zoom, steps a frame,
// then reads the room map, the entities and the "rooms" records.
struct SubzandrelRooms : ::testing::Test {
    engine::App app;

    void SetUp() override {
        // The test mode is global, so it is reset before each test and again in TearDown, which
        // runs even when a check ended the test early.
        zandrel_subzandrel::map::set_test_mode(false);
        app.init_resource<engine::AssetStore<engine::Mesh>>();
        app.init_resource<engine::AssetStore<engine::ColourMaterial>>();
        app.init_resource<engine::AssetStore<zandrel_client::ground::GroundMaterial>>();
        app.insert_resource(embedded_library());
        app.init_resource<ActiveView>();
        app.init_resource<ViewZoom>();
        app.init_resource<RoomVisuals>();
        collect_records(app);
        // The order matters: the detail level is settled first, so a zoom change is answered by a
        // rebuild in the same frame.
        app.add_systems(engine::Update,
                        engine::chain(engine::system<zandrel_client::subzandrel::apply_view_detail>(),
                                      engine::system<zandrel_client::subzandrel::rebuild_room_visuals>()));
    }
    void TearDown() override { zandrel_subzandrel::map::set_test_mode(false); }

    engine::World& world() { return app.world(); }
    void frame() { app.update_by(kFrame); }
    // Replaces the whole view. An empty room stands for a view without an Overworld centre, as in
    // an arena.
    void look_at(std::optional<RoomCoord> room, RoomCoord reach = {2, 2}, std::uint8_t subworld = 1) {
        world().insert_resource(ActiveView{room, reach, SubworldId{subworld}});
    }
    void zoom(float pixels_per_tile) { world().resource_mut<ViewZoom>()->pixels_per_tile = pixels_per_tile; }
    const RoomVisuals& visuals() { return *world().resource<RoomVisuals>(); }
    std::vector<nlohmann::json> records() { return world().resource<Records>()->of("rooms"); }
    // Order: drawn, removed, kept, pending. Kept is the total standing after the frame, new rooms
    // included: 25 rooms plus 5 new ones give {5, 0, 30, false}.
    nlohmann::json counts(const nlohmann::json& r) {
        return {r["rooms_drawn"], r["rooms_removed"], r["rooms_kept"], r["pending"]};
    }
    bool drawn(RoomCoord r) { return visuals().rooms.contains(r); }
    template <class... Filter>
    std::size_t count() {
        return world().query<engine::Entity, Filter...>().count();
    }
    // The rooms in the order their entities were spawned.
    std::vector<RoomCoord> build_order() {
        // Entity indices serve as the clock: a later spawn has a higher index as long as no freed
        // index has been handed out again. The result is therefore meaningful for the first build,
        // before any room has been removed.
        std::vector<std::pair<std::uint32_t, RoomCoord>> first;
        for (const auto& [room, d] : visuals().rooms) first.emplace_back(d.entities.front().index, room);
        std::sort(first.begin(), first.end());
        std::vector<RoomCoord> out;
        for (const auto& f : first) out.push_back(f.second);
        return out;
    }
};

TEST_F(SubzandrelRooms, ArrivalBuildsNearestFirstThenKeepsOneRoomBeyondReach) {
    look_at(RoomCoord{50, 50});
    frame();
    ASSERT_EQ(records().size(), 1u);
    const auto arrival = records()[0];
    EXPECT_EQ(arrival["centre"], nlohmann::json({50, 50}));
    EXPECT_EQ(arrival["reach"], nlohmann::json({2, 2}));
    // A reach of 2 each way gives 5 * 5 = 25 rooms, finished in one frame with none pending.
    EXPECT_EQ(counts(arrival), nlohmann::json({25, 0, 25, false}));
    EXPECT_EQ(arrival["entities_removed"], 0);
    EXPECT_EQ(arrival["entities_drawn"], count<engine::With<RenderedRoom>>());
    EXPECT_TRUE(arrival["build_ms"].is_number_float());
    // Sorted by steps along x plus steps along y, noted at the end of each row, and within one
    // distance by y, then x. Room (49, 48) is 1 + 2 = 3 steps away.
    const std::vector<RoomCoord> expected{
        {50, 50}, {50, 49}, {49, 50}, {51, 50}, {50, 51},                                // 0, 1
        {50, 48}, {49, 49}, {51, 49}, {48, 50}, {52, 50}, {49, 51}, {51, 51}, {50, 52},  // 2
        {49, 48}, {51, 48}, {48, 49}, {52, 49}, {48, 51}, {52, 51}, {49, 52}, {51, 52},  // 3
        {48, 48}, {52, 48}, {48, 52}, {52, 52}};                                         // 4
    EXPECT_EQ(build_order(), expected);

    // The wanted columns become 49 to 53, so the five rooms of column 53 are new. Column 48 is now
    // three rooms away, which is reach + 1, and stays: 25 + 5 = 30.
    look_at(RoomCoord{51, 50});
    frame();
    EXPECT_EQ(counts(records().back()), nlohmann::json({5, 0, 30, false}));
    for (int y = 48; y <= 52; ++y) EXPECT_TRUE(drawn({53, y}) && drawn({48, y})) << y;

    frame();
    EXPECT_EQ(records().size(), 2u) << "an idle frame writes nothing";

    const std::size_t entities = count<engine::With<RenderedRoom>>();
    // With no centre room the rebuild neither removes anything nor writes a record.
    look_at(std::nullopt, {2, 2}, 4);
    frame();
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(count<engine::With<RenderedRoom>>(), entities) << "the Overworld stays drawn in an arena";

    // At the corner the window is cut to rooms 0 to 2 on both axes, which leaves 3 * 3 = 9. All 30
    // old rooms are beyond reach + 1 and go in the same frame.
    look_at(RoomCoord{0, 0});
    frame();
    EXPECT_EQ(counts(records().back()), nlohmann::json({9, 30, 9, false}));
    EXPECT_EQ(records().back()["entities_removed"], entities);
    for (const auto& [room, d] : visuals().rooms) EXPECT_TRUE(room.x <= 2 && room.y <= 2);
    EXPECT_EQ(count<engine::With<RenderedRoom>>(), records().back()["entities_drawn"].get<std::size_t>());
}

// Centres and reaches at the limits of 32 bits, where a plain sum such as INT32_MAX + 2 would
// overflow. The number of rooms visited has to follow from the world's size and not from the
// reach.
TEST_F(SubzandrelRooms, HugeReachesAndFarRoomsWalkOnlyTheWorld) {
    struct Case {
        RoomCoord room;
        RoomCoord reach;
        std::size_t rooms;
    };
    // The cases share one world, so each also checks that the rooms of the one before are dropped:
    // the fourth has to get from 120 back to 0. In the last, columns 90 to 210 are cut to 90 to 99
    // and rows 97 to 101 to 97 to 99, hence 10 * 3.
    const Case cases[] = {
        {{-5'000'000, 7}, {2850, 5042}, 0},
        {{INT32_MAX, INT32_MAX}, {2, 2}, 0},
        {{INT32_MAX, 50}, {INT32_MAX, INT32_MAX}, 120},  // the whole world, at the per-frame limit
        {{INT32_MIN, 0}, {2, 2}, 0},
        {{150, 99}, {60, 2}, 10 * 3},
    };
    // Low enough for the flat level, the one with the limit of 120 builds per frame.
    zoom(8.0f);
    for (const Case& c : cases) {
        look_at(c.room, c.reach);
        frame();
        EXPECT_EQ(visuals().rooms.size(), c.rooms) << c.room.x;
    }
    // Checks which 30 rooms the last case left, as the count alone would not show it.
    for (const auto& [room, d] : visuals().rooms) EXPECT_TRUE(room.x >= 90 && room.y >= 97) << room.x;
}

TEST_F(SubzandrelRooms, FlatLevelBuildsAtMost120PerFrameAndIconsAllAtOnce) {
    // A reach of 6 gives 13 * 13 = 169 rooms, more than the flat limit, yet at this zoom they are
    // all built in one frame.
    look_at(RoomCoord{50, 50}, {6, 6});
    zoom(44.0f);
    frame();
    ASSERT_EQ(visuals().rooms.size(), 169u);
    // The reference for the way back: after a round trip through the flat level the entity count
    // must be the same.
    const std::size_t icon_entities = count<engine::With<RenderedRoom>>();

    zoom(11.9f);
    frame();
    // Rooms still waiting for their flat version keep the old one, so 169 stay standing. Swapping
    // a room's version does not count as removing the room.
    EXPECT_EQ(counts(records().back()), nlohmann::json({120, 0, 169, true}));
    // Above 120 because the replaced rooms had more than their ground: 120 rooms of one entity
    // each would give exactly 120.
    EXPECT_GT(records().back()["entities_removed"].get<std::size_t>(), 120u);
    // The remaining 169 - 120 = 49 rooms follow, and nothing is pending after them.
    frame();
    EXPECT_EQ(counts(records().back()), nlohmann::json({49, 0, 169, false}));
    EXPECT_EQ(count<engine::With<RoomObjectIcons>>(), 0u);
    EXPECT_EQ(count<engine::With<RoomFlatObjects>>(), 0u) << "flat builds carry no marker";
    for (const auto& [room, d] : visuals().rooms) EXPECT_FALSE(d.icons);
    frame();
    // One record for the arrival and two for the flat passes; the frame just stepped had nothing
    // to do.
    EXPECT_EQ(records().size(), 3u);

    zoom(44.0f);
    frame();
    EXPECT_EQ(counts(records().back()), nlohmann::json({169, 0, 169, false}));
    EXPECT_EQ(count<engine::With<RenderedRoom>>(), icon_entities);
}

// Walks the zoom down and up through both thresholds in an app of its own, where no rebuild can
// touch the entities whose visibility is checked.
TEST_F(SubzandrelRooms, DetailLevelsSwitchWithHysteresisAndSwapVisibilityOnce) {
    engine::App detail;
    detail.init_resource<ViewZoom>();
    count_changes<ViewZoom>(detail);
    detail.add_systems(engine::Update, engine::system<zandrel_client::subzandrel::apply_view_detail>());
    auto& w = detail.world();
    // Carries both markers, and the icon marker decides: it is shown at the detailed levels and
    // hidden at the flat one. The next entity has the flat marker alone and behaves the other way
    // round.
    const engine::Entity icon =
        w.spawn_with(engine::Visibility::Inherited, RoomObjectIcons{}, RoomFlatObjects{});
    const engine::Entity flat = w.spawn_with(engine::Visibility::Hidden, RoomFlatObjects{});
    // Without a marker the system has to leave it alone at each level.
    const engine::Entity ground = w.spawn_with(engine::Visibility::Inherited);
    // A freshly added resource counts as changed, so the counter stands at 1 before the first
    // step.
    detail.update_by(kFrame);
    struct Step {
        float z;
        bool trees_far, flat_detail;
        int changes;  // of ViewZoom so far, after the first frame's one
    };
    // The same zoom gives different answers depending on where it came from. At 60 the trees are
    // near on the way down from the start, but still far after 50, until 64 brings them back. At
    // 13 the view is not flat coming from 64, but stays flat coming from 11.9, until 14. The
    // repeated 11.9 flips nothing and adds no change.
    const Step steps[] = {{60, false, false, 0},  {50, true, false, 1}, {60, true, false, 1},
                          {64, false, false, 2},  {13, true, false, 3}, {11.9f, true, true, 4},
                          {11.9f, true, true, 4}, {13, true, true, 4},  {14, true, false, 5}};
    for (const Step& s : steps) {
        // Written without a change mark, so the counter sees just the marks the system itself
        // sets.
        w.resource<ViewZoom>()->pixels_per_tile = s.z;  // unmarked, as the camera leaves it when equal
        detail.update_by(kFrame);
        const ViewZoom& z = *w.resource<ViewZoom>();
        EXPECT_EQ(z.trees_far, s.trees_far) << s.z;
        EXPECT_EQ(z.flat_detail, s.flat_detail) << s.z;
        EXPECT_EQ(w.resource<ChangeCount<ViewZoom>>()->value, 1 + s.changes) << s.z;
        const bool flat_level = s.flat_detail;
        EXPECT_EQ(*w.get<engine::Visibility>(icon),
                  flat_level ? engine::Visibility::Hidden : engine::Visibility::Inherited);
        EXPECT_EQ(*w.get<engine::Visibility>(flat),
                  flat_level ? engine::Visibility::Inherited : engine::Visibility::Hidden);
        EXPECT_EQ(*w.get<engine::Visibility>(ground), engine::Visibility::Inherited);
    }
}

TEST_F(SubzandrelRooms, EqualLayoutsShareMeshesAndEmptyRoomsHaveOnlyGround) {
    EditedObjects map;
    // The first two rooms get the same trees at different places on the map. Tile (7, 4) falls in
    // block (1, 1) and tile (22, 12) in block (4, 4), so with (0, 0) there are three blocks:
    // ground + flat objects + 3 = 5 entities.
    map.layout({10, 10}, {{0, 0}, {1, 0}, {2, 0}, {7, 4}, {22, 12}});
    map.layout({11, 10}, {{0, 0}, {1, 0}, {2, 0}, {7, 4}, {22, 12}});
    map.layout({12, 10}, {});
    look_at(RoomCoord{11, 10}, {2, 2});
    frame();
    const auto entities = [&](RoomCoord r) { return visuals().rooms.at(r).entities; };
    const auto mesh = [&](engine::Entity e) { return world().get<engine::Mesh2d>(e)->mesh; };
    const auto a = entities({10, 10});
    const auto b = entities({11, 10});
    // Ground, the flat objects (one run of three, two single trees) and blocks (0,0), (1,1), (4,4).
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    // Starts at 1 to leave out the ground, the first entity of a room.
    for (std::size_t i = 1; i < a.size(); ++i) EXPECT_TRUE(mesh(a[i]) == mesh(b[i])) << i;
    // A run of neighbouring trees is merged into one rectangle, so three rectangles of two
    // triangles each remain instead of five.
    EXPECT_EQ(world().get<zandrel_client::frame_stats::DrawnTriangles>(a[1])->count, 3u * 2u);
    EXPECT_TRUE(world().has<RoomFlatObjects>(a[1]));
    // Built along with the icons but hidden, so that reaching the flat level needs just a swap of
    // visibility until the rebuild gets to the room.
    EXPECT_EQ(*world().get<engine::Visibility>(a[1]), engine::Visibility::Hidden);
    // The world is shifted by 100 tiles: room (10, 10) starts at 100 + 10 * 23 = 330 and 100 + 10
    // * 13 = 230. Depths rise from ground at -10 over flat objects at -9.9 to blocks at -9.8.
    EXPECT_EQ(world().get<engine::Transform>(a[2])->translation,
              (glm::vec3{100.0f + 230, 100.0f + 130, -9.8f}));
    EXPECT_EQ(world().get<engine::Transform>(a[1])->translation.z, -9.9f);
    EXPECT_EQ(entities({12, 10}).size(), 1u);
    EXPECT_EQ(world().get<engine::Transform>(entities({12, 10})[0])->translation,
              (glm::vec3{100.0f + 276, 100.0f + 130, -10.0f}));
    for (const auto& [room, d] : visuals().rooms)
        for (engine::Entity e : d.entities)
            EXPECT_EQ(*world().get<engine::LayerMask>(e), engine::LayerMask::of({1}));
}

TEST_F(SubzandrelRooms, TestModeDrawsOneDotPerRoomWithAMarkerTile) {
    // The second pass looks 50 rooms further on, so the rooms with dots are dropped and the new
    // ones are built with the mode off.
    for (const bool on : {true, false}) {
        zandrel_subzandrel::map::set_test_mode(on);
        look_at(RoomCoord{on ? 20 : 70, 20});
        frame();
        std::size_t dots = 0;
        for (auto [e, t, tris] : world()
                                     .query<engine::Entity, const engine::Transform&,
                                            const zandrel_client::frame_stats::DrawnTriangles&>()) {
            // Dots are recognised by their depth; ground, flat objects and blocks lie near -10.
            if (t.translation.z != 0.6f) continue;
            ++dots;
            EXPECT_EQ(tris.count, 24u);
            // Goes back from the drawn position to the map: minus the shift of 100 gives a tile,
            // the tile gives its room, and the room gives the marker tile the dot has to match.
            const auto room =
                zandrel_subzandrel::map::room_of({static_cast<std::int32_t>(t.translation.x - 100.0f),
                                                  static_cast<std::int32_t>(t.translation.y - 100.0f)});
            const auto tile = zandrel_subzandrel::map::debug_dot_tile(static_cast<std::uint32_t>(room.x),
                                                                      static_cast<std::uint32_t>(room.y));
            ASSERT_TRUE(tile.has_value());
            EXPECT_EQ(t.translation.x, 100.0f + static_cast<float>(tile->x));
        }
        EXPECT_EQ(dots, on ? 25u : 0u) << "dots drawn while the test mode is " << on;
    }
}

// The rebuild is registered without a state condition, so it also runs after leaving. The clean-up
// therefore has to reset the view as well, or the rooms would be built again around the old
// centre.
TEST_F(SubzandrelRooms, LeavingTheGameRemovesRoomsAndAnkhsButKeepsCaches) {
    using zandrel_client::session::ClientScreen;
    app.insert_state(ClientScreen::InGame);
    app.add_systems(engine::OnExit(ClientScreen::InGame),
                    engine::system<zandrel_client::subzandrel::cleanup_grid_visuals>());
    look_at(RoomCoord{30, 30});
    frame();
    // A replicated Ankh with its visual; the networking layer may already have dropped part of it.
    const engine::Entity ankh = world().spawn_with(zandrel_world_data::subworld::Ankh{3}, RenderedAnkh{});
    // Stands in for the Ankh's visual: despawning the parent must take it along.
    const engine::Entity child = world().spawn();
    world().set_parent(child, ankh);
    const engine::Entity gone = world().spawn_with(RenderedAnkh{});
    world().despawn(gone);
    // Sizes of both caches before leaving; an equal size after the return shows that nothing had
    // to be made twice.
    const std::size_t templates = visuals().templates.size();
    const std::size_t grounds = visuals().grounds.size();

    world().resource<engine::NextState<ClientScreen>>()->set(ClientScreen::CharacterSelection);
    frame();
    EXPECT_EQ(count<engine::With<RenderedRoom>>(), 0u);
    EXPECT_FALSE(world().alive(ankh));
    EXPECT_FALSE(world().alive(child));
    EXPECT_TRUE(visuals().rooms.empty());
    EXPECT_EQ(visuals().templates.size(), templates);
    EXPECT_EQ(visuals().grounds.size(), grounds);
    EXPECT_EQ(*world().resource<ActiveView>(), ActiveView{});
    EXPECT_FALSE(world().despawn(ankh)) << "a second despawn by the networking layer finds nothing";

    // The same centre as before, so the rooms need no layout the caches do not already hold.
    look_at(RoomCoord{30, 30});
    frame();
    EXPECT_EQ(counts(records().back()), nlohmann::json({25, 0, 25, false})) << "built again from the caches";
    EXPECT_EQ(visuals().templates.size(), templates);
}

}  // namespace

// Framing the Overworld: the settled letterbox, clamping to a small window, easing to a new view step,
// the ghost view's room centring, flights, handing the camera back in an arena, and quiet settled frames.
#include <gtest/gtest.h>

#include "engine/ecs/ecs.hpp"
#include "subzandrel_support.hpp"
#include "zandrel_client/subzandrel/framing.hpp"

namespace {

using namespace subzandrel_test;
using zandrel_client::presentation::CameraView;
using zandrel_client::presentation::PresentationCamera;
using zandrel_client::subzandrel::ActiveView;
using zandrel_client::subzandrel::RoomCoord;
using zandrel_client::subzandrel::ViewStep;
using zandrel_client::subzandrel::ViewZoom;
using zandrel_world_data::jump::CameraRadius;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::jump::JumpState;
using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;
using zandrel_world_data::subworld::SubworldId;
using zandrel_world_data::subworld::TileCoord;

// Runs configure_view_camera alone in PostUpdate on a hand-made world. Tests change its inputs
// (window size, view step, room, character position, jump or portal state), step frames, then read
// the camera's components and ViewZoom.
struct SubzandrelFraming : ::testing::Test {
    engine::App app;
    engine::Entity window;
    engine::Entity camera;
    engine::Entity me;

    void SetUp() override {
        // The Overworld results below do not use this width of 21: they are worked out from rooms
        // of 23 by 13 tiles.
        app.insert_resource(CameraView{21, 13});
        app.init_resource<ViewZoom>();
        app.init_resource<ViewStep>();
        in_room(RoomCoord{4, 7});
        engine::Window w;
        w.physical_width = 1024;
        w.physical_height = 640;
        window = world().spawn_with(w, engine::PrimaryWindow{});
        camera = world().spawn_with(engine::RenderCamera{}, engine::OrthoProjection{}, engine::Transform{},
                                    engine::LayerMask{}, PresentationCamera{});
        me = spawn_local_character(world());
        world().insert(me, JumpState{});
        // The middle tile of room (4, 7): 4 * 23 + 11 = 103 and 7 * 13 + 6 = 97, which lies at
        // (203.5, 197.5) in the world.
        at(tile_centre(4 * 23 + 11, 7 * 13 + 6));
        app.add_systems(engine::PostUpdate,
                        engine::system<zandrel_client::subzandrel::configure_view_camera>());
        // These counters let a test tell a component that was written again from one left
        // untouched, even when the value is the same.
        count_changes<ViewZoom>(app);
        count_component_changes<engine::RenderCamera, PresentationCamera>(app);
        count_component_changes<engine::OrthoProjection, PresentationCamera>(app);
        count_component_changes<engine::LayerMask, PresentationCamera>(app);
    }
    engine::World& world() { return app.world(); }
    void frame() { app.update_by(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    static glm::vec2 tile_centre(int x, int y) {
        // A tile is one world unit wide and the grid starts at 100, so tile (0, 0) has its centre
        // at (100.5, 100.5).
        return {100.5f + static_cast<float>(x), 100.5f + static_cast<float>(y)};
    }
    // Passing nullopt stands for a view without a room, as in an arena or when no room is known.
    void in_room(std::optional<RoomCoord> room, std::uint8_t subworld = 1) {
        world().insert_resource(ActiveView{room, {2, 2}, SubworldId{subworld}});
    }
    void at(glm::vec2 p) { world().insert(me, engine::Transform::from_xyz(p.x, p.y, 0.0f)); }
    // Throws or fails if the camera has no viewport, so it is read only after a frame in the
    // Overworld.
    engine::Viewport viewport() { return world().get<engine::RenderCamera>(camera)->viewport.value(); }
    float extent() { return world().get<engine::OrthoProjection>(camera)->extent.height; }
    glm::vec2 centre() { return glm::vec2(world().get<engine::Transform>(camera)->translation); }
    float per_tile() { return world().resource<ViewZoom>()->pixels_per_tile; }
    engine::LayerMask layers() { return *world().get<engine::LayerMask>(camera); }
    template <class T>
    int changes() {
        return world().resource<ComponentChanges<T, PresentationCamera>>()->value;
    }
};

TEST_F(SubzandrelFraming, SettledViewIsLetterboxedAtTheLargestIntegerScale) {
    struct Case {
        std::uint32_t w, h;
        glm::uvec2 position, size;
        float per_tile;
    };
    for (const Case& c :
         {Case{1024, 640, {6, 34}, {1012, 572}, 44.0f}, Case{20, 10, {0, 0}, {20, 10}, 10.0f / 13.0f},
          Case{23, 13, {0, 0}, {23, 13}, 1.0f}}) {
        world().get_mut<engine::Window>(window)->physical_width = c.w;
        world().get_mut<engine::Window>(window)->physical_height = c.h;
        frame();
        EXPECT_EQ(viewport().position, c.position) << c.w;
        EXPECT_EQ(viewport().size, c.size) << c.w;
        EXPECT_FLOAT_EQ(per_tile(), c.per_tile) << c.w;
        EXPECT_FLOAT_EQ(extent(), 13.0f);
        EXPECT_EQ(centre(), tile_centre(4 * 23 + 11, 7 * 13 + 6));
        EXPECT_EQ(layers(), engine::LayerMask::of({1}));
    }
}

TEST_F(SubzandrelFraming, SettledFramesLeaveNoChangeMarks) {
    // The first frames may write while the view settles, so the counts are taken after them. From
    // then on the system must compare before it writes, or every frame would mark the components
    // as changed.
    frames(3);
    const int zoom = world().resource<ChangeCount<ViewZoom>>()->value;
    const int cam = changes<engine::RenderCamera>();
    const int proj = changes<engine::OrthoProjection>();
    const int lay = changes<engine::LayerMask>();
    frames(5);
    EXPECT_EQ(world().resource<ChangeCount<ViewZoom>>()->value, zoom);
    EXPECT_EQ(changes<engine::RenderCamera>(), cam);
    EXPECT_EQ(changes<engine::OrthoProjection>(), proj);
    EXPECT_EQ(changes<engine::LayerMask>(), lay);
}

TEST_F(SubzandrelFraming, NextViewStepEasesWithFractionalScaleThenSnapsToAnInteger) {
    // The first frame is framed directly at height 13, which gives the easing its starting point.
    frame();
    world().insert_resource(ViewStep{1});
    std::vector<float> heights;
    // The exact comparison can end the loop because the height snaps to 15 at the end; the limit
    // of 120 frames keeps a failure from looping forever.
    for (int i = 0; i < 120 && extent() != 15.0f; ++i) {
        at(tile_centre(100 + i % 3, 95));  // the centre keeps following the character directly
        frame();
        EXPECT_EQ(centre(), tile_centre(100 + i % 3, 95));
        heights.push_back(extent());
    }
    ASSERT_GE(heights.size(), 3u);
    ASSERT_EQ(heights.back(), 15.0f) << "snapped";
    // One step covers 1 - exp(-9 / 60) = 0.139 of the way from 13 to 15, which gives about 13.28.
    EXPECT_NEAR(heights[0], 13.0f + 2.0f * (1.0f - std::exp(-9.0f / 60.0f)), 1e-3f);
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
    // The height just before the snap must still be below 15, so the last step is a jump onto the
    // target and not a slow arrival.
    const float easing = heights[heights.size() - 2];
    EXPECT_GT(15.0f - easing, 0.0f);
    // m = min(1024 / 27, 640 / 15) = 37.9 → 37 once settled.
    EXPECT_EQ(viewport().size, (glm::uvec2{999, 555}));
    EXPECT_FLOAT_EQ(per_tile(), 37.0f);
}

TEST_F(SubzandrelFraming, GhostViewWidensToThreeRoomsAndEasesTheCentreToTheRoom) {
    frame();
    world().insert(me, PortalState{PortalPhase::Ghost{TileCoord{4, 7}, TileCoord{5, 7}, 0}});
    in_room(RoomCoord{5, 7});
    // Half a room is added to the corner of room (5, 7), giving (226.5, 197.5). That is 23 units
    // from where the camera stood, one room to the right.
    const glm::vec2 room_centre{100.0f + 23 * 5 + 11.5f, 100.0f + 13 * 7 + 6.5f};
    frame();
    const float first_step = glm::distance(centre(), room_centre);
    EXPECT_GT(first_step, 1.0f) << "eases, does not jump";
    frames(120);
    // Exact equality holds only because the easing snaps onto the room centre once it is close
    // enough.
    EXPECT_EQ(centre(), room_centre);
    // Three rooms of 13 tiles each; at scale 14 the viewport is 69 * 14 = 966 by 39 * 14 = 546
    // pixels.
    EXPECT_FLOAT_EQ(extent(), 39.0f);
    // m = min(1024 / 69, 640 / 39) = 14.8 → 14.
    EXPECT_EQ(viewport().size, (glm::uvec2{966, 546}));

    // The ghost still has a target room here, but the active view has none, and it is the active
    // view that decides.
    in_room(std::nullopt);
    const glm::vec2 before = centre();
    world().insert(me, PortalState{PortalPhase::Ghost{TileCoord{4, 7}, TileCoord{6, 7}, 0}});
    frame();
    EXPECT_EQ(centre(), before) << "no room, no framing";
}

TEST_F(SubzandrelFraming, FlightBlendsTowardTheLandingViewStep) {
    struct Case {
        std::uint16_t ticks_left, total;
        float height;  // from 13 toward the view step's 15
    };
    world().insert_resource(ViewStep{1});
    // The expected heights run from 13 to 15 whatever this radius says: the view step sets them.
    world().insert(me, CameraRadius{30, 20});
    // With 5 of 10 ticks left the flight is half done, so the height is 14. A total of 0 must not
    // divide by zero: 0 ticks left gives the landing height and 1 tick left the starting height,
    // as if the flight lasted one tick.
    for (const Case& c : {Case{0, 0, 15.0f}, Case{1, 0, 13.0f}, Case{5, 10, 14.0f}, Case{0, 10, 15.0f}}) {
        world().insert(me, JumpState{});
        world().insert_resource(ViewStep{0});
        // The previous case can end at height 15, so the view first returns to step 0 and settles
        // at 13.
        frames(60);
        ASSERT_FLOAT_EQ(extent(), 13.0f);
        world().insert_resource(ViewStep{1});
        at(tile_centre(7, 7));
        world().insert(
            me, JumpState{JumpPhase::Flying{TileCoord{0, 0}, TileCoord{30, 20}, c.ticks_left, c.total}});
        // A single frame must reach the blended height, since in flight it follows the ticks and
        // not the frame-by-frame easing.
        frame();
        EXPECT_FLOAT_EQ(extent(), c.height) << c.ticks_left << "/" << c.total;
        EXPECT_EQ(centre(), tile_centre(7, 7)) << "follows the character";
    }
}

TEST_F(SubzandrelFraming, ArenaEntryHandsTheCameraBackOnce) {
    frame();
    ASSERT_EQ(layers(), engine::LayerMask::of({1}));
    // No room and subworld 4 mean an arena; the next frame puts the camera back on layer 0 once.
    in_room(std::nullopt, 4);
    frame();
    EXPECT_EQ(layers(), engine::LayerMask::of({0}));
    EXPECT_FLOAT_EQ(extent(), 13.0f);
    // These values stand for another owner of the camera. They survive only if the system writes
    // on the change into the arena and not on every arena frame.
    world().get_mut<engine::OrthoProjection>(camera)->extent = engine::ViewExtent::Height(40.0f);
    world().insert(camera, engine::LayerMask::of({0, 2}));
    frames(3);
    EXPECT_FLOAT_EQ(extent(), 40.0f) << "left alone after the first arena frame";
    EXPECT_EQ(layers(), engine::LayerMask::of({0, 2}));

    // Back in the Overworld the view is framed directly, without easing from the arena's extent.
    world().insert(me, zandrel_world_data::jump::JumpState{});
    in_room(RoomCoord{4, 7});
    frame();
    // An eased first step from 40 would land near 36.2, so exactly 13 proves that the old extent
    // was discarded.
    EXPECT_FLOAT_EQ(extent(), 13.0f);
}

}  // namespace

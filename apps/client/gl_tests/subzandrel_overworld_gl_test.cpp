// The Overworld view drawn by the real renderer around room (50, 50): settled at the icon level, then
// zoomed out to the flat level. Both pictures are saved as PNGs beside the test's temporary files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../tests/subzandrel_support.hpp"
#include "engine/ecs/ecs.hpp"
#include "material_scene.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/ground_pass/ground_pass.hpp"
#include "zandrel_client/subzandrel/framing.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"

namespace {

using namespace zandrel_client;
using subzandrel::ActiveView;
using subzandrel::ViewZoom;
using zandrel_world_data::jump::CameraRadius;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::jump::JumpState;
using zandrel_world_data::subworld::TileCoord;

// The middle tile of a room of 23 × 13 tiles, with 11 tiles on either side and 6 above and below:
// (1161, 656).
constexpr TileCoord kTile{50 * 23 + 11, 50 * 13 + 6};

// Wires the view's systems up by hand around one character, `me`, whose components the test
// changes to drive the zoom. The order given to the systems in SetUp is part of what makes the
// pictures right.
struct SubzandrelOverworldPicture : material_gl_test::MaterialScene {
    engine::Entity me;

    void SetUp() override {
        MaterialScene::SetUp();
        app.add_plugins(ground::GroundPlugin{});
        app.add_plugins(ground_pass::GroundPassPlugin{});
        app.insert_resource(subzandrel_test::embedded_library());
        // 1024 / 23 is about 44.5 and 640 / 13 about 49.2, so the width decides and whole pixels
        // give 44 a tile. The viewport is then 1012 × 572, with bars of 6 pixels at the sides and
        // 34 above and below.
        app.insert_resource(presentation::CameraView{23, 13});
        app.init_resource<ActiveView>();
        app.init_resource<ViewZoom>();
        app.init_resource<subzandrel::ViewStep>();
        app.init_resource<subzandrel::RoomVisuals>();
        app.add_message<frame_stats::TelemetryEvent>();
        // Chained so that each step sees what the one before it wrote in the same frame: the
        // active view, then its level of detail, then the visuals built from them.
        app.add_systems(engine::Update, engine::chain(engine::system<subzandrel::track_active_view>(),
                                                      engine::system<subzandrel::apply_view_detail>(),
                                                      engine::system<subzandrel::rebuild_room_visuals>()));
        // The ground pass and the renderer's camera update read the camera, so it has to be
        // configured first or they would work with the previous frame's view.
        app.add_systems(engine::PostUpdate, engine::system<subzandrel::configure_view_camera>()
                                                .before(ground_pass::update_ground_pass)
                                                .before(engine::RenderSet::CameraUpdate));
        // The scene's own camera is kept and tagged, so the view's systems configure this one.
        world().insert(camera, presentation::PresentationCamera{});
        // The half puts the character in the middle of its tile and the 100 is the offset of the
        // drawn world: tile (1161, 656) lies at (1261.5, 756.5).
        const glm::vec2 centre{100.5f + kTile.x, 100.5f + kTile.y};
        me =
            world().spawn_with(presentation::RenderedCharacter{}, zandrel_world_data::input::MovementIntent{},
                               zandrel_world_data::subworld::SubworldId{1},
                               zandrel_world_data::subworld::GridMover{kTile, std::nullopt, 0, 0},
                               JumpState{}, engine::Transform::from_xyz(centre.x, centre.y, 0.0f));
    }
    // Steps of a sixtieth of a second in nanoseconds, independent of the real clock, so 90 frames
    // are always 1.5 seconds.
    void frames(int n) {
        for (int i = 0; i < n; ++i) app.update_by(engine::Duration{16'666'667});
    }
    // Hides the base's picture(), hence the qualified call.
    engine::CapturedImage picture(const std::string& name) {
        engine::CapturedImage shot = MaterialScene::picture();
        const std::string path = ::testing::TempDir() + name;
        EXPECT_TRUE(engine::save_png(shot, path).has_value());
        std::printf("saved %s\n", path.c_str());
        return shot;
    }
    // Share of pixels in the rectangle that are not the black clear colour.
    static double coloured(const engine::CapturedImage& image, std::uint32_t x0, std::uint32_t y0,
                           std::uint32_t x1, std::uint32_t y1) {
        // The rectangle is half open: x1 and y1 are not counted.
        std::size_t lit = 0, all = 0;
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x, ++all) {
                const std::uint8_t* p = image.at(x, y);
                // The three channels together must exceed 24, so a nearly black (8, 8, 8) still
                // counts as clear colour.
                if (p[0] + p[1] + p[2] > 24) ++lit;
            }
        // An empty rectangle gives 0 instead of dividing by zero.
        return all == 0 ? 0.0 : static_cast<double>(lit) / static_cast<double>(all);
    }
};

TEST_F(SubzandrelOverworldPicture, IconLevelThenFlatLevelFillTheLetterboxedViewport) {
    frames(4);
    ASSERT_EQ(app.world().resource<ViewZoom>()->pixels_per_tile, 44.0f);
    const auto icons = picture("overworld_icons.png");
    ASSERT_EQ(icons.width, W);
    // Viewport 1012 × 572 at (6, 34): drawn inside, clear colour in the bars.
    EXPECT_GT(coloured(icons, 6, 34, 1018, 606), 0.95);
    // One per cent of the top bar is about 348 of its 34,816 pixels.
    EXPECT_LT(coloured(icons, 0, 0, 1024, 34), 0.01);
    EXPECT_LT(coloured(icons, 0, 34, 6, 606), 0.01);

    // A wide camera radius while charging zooms far out, into the flat level.
    app.world().insert(me, CameraRadius{70, 39});
    app.world().insert(me, JumpState{JumpPhase::Charging{}});
    // Gives the zoom 1.5 seconds to move; the checks below ask only for the detail flags, not for
    // an exact scale.
    frames(90);
    const ViewZoom zoom = *app.world().resource<ViewZoom>();
    EXPECT_TRUE(zoom.flat_detail);
    EXPECT_TRUE(zoom.trees_far);
    const auto flat = picture("overworld_flat.png");
    // A 424 × 240 patch around the window's centre, well clear of the edges, so the result doesn't
    // depend on where the bars lie at this zoom.
    EXPECT_GT(coloured(flat, 300, 200, 724, 440), 0.95);
}

}  // namespace

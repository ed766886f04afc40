// The presentation camera drawn by the real renderer: a game in an arena, 21 × 13 tiles letterboxed into a
// 1024 × 640 window, with the bars in the clear colour. The picture is saved beside the test's temporary
// files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../tests/presentation_support.hpp"
#include "engine/ecs/ecs.hpp"
#include "material_scene.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"

namespace {

using namespace presentation_test;

// The renderer's GL scene with the presentation in place of the scene's own camera.
struct PresentationPicture : material_gl_test::MaterialScene {
    // The variable goes into the environment before the base SetUp builds the scene, and the
    // plugins come after it because `app`, `world()` and `camera` belong to the base.
    void SetUp() override {
        setenv("ZANDREL_MSAA", "off", 1);  // exact edges
        MaterialScene::SetUp();
        // Left alive, the scene's own camera would draw into the same window beside the
        // presentation's.
        world().despawn(camera);
        app.add_plugins(zandrel_client::projection::ProjectionDepthPresentationPlugin{});
        app.add_plugins(zandrel_client::paper::PaperPlugin{});
        app.init_resource<engine::AssetStore<zandrel_client::ground::GroundMaterial>>();
        // 21 tiles over 1024 pixels give about 48.76 pixels a tile, so 13 tiles take about 634 of
        // the 640 rows and leave 6 for the bars.
        app.insert_resource(zandrel_client::presentation::CameraView{21, 13});
        // The fake backend keeps gamepads plugged into the machine from steering the character.
        app.insert_main_thread_resource(
            zandrel_client::controller::ControllerInput::create(
                std::make_shared<zandrel_client::controller::FakeGamepadBackend>())
                .value());
        // Starting on the selection screen makes the tests' later go_to(InGame) a real change of
        // state.
        app.insert_state(ClientScreen::CharacterSelection);
        app.add_plugins(
            zandrel_client::presentation::ClientPresentationPlugin{subzandrel_test::embedded_library()});
    }
    // The environment belongs to the whole process, so the setting would otherwise carry over into
    // later tests of the same binary.
    void TearDown() override { unsetenv("ZANDREL_MSAA"); }

    // Checks with EXPECT because a gtest ASSERT can only leave a function that returns void; a
    // failed capture therefore yields an empty image and the test runs on.
    engine::CapturedImage picture(const std::string& name) {
        auto shot = engine::capture_window(app.world());
        EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
        if (!shot) return {};
        const std::string path = ::testing::TempDir() + name;
        EXPECT_TRUE(engine::save_png(*shot, path).has_value());
        std::printf("saved %s\n", path.c_str());
        return std::move(*shot);
    }
    // Exact zero in all three colour channels, with alpha ignored. An image of width 0 passes too,
    // so check the size before relying on this.
    static bool black_row(const engine::CapturedImage& image, std::uint32_t y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            if (p[0] + p[1] + p[2] != 0) return false;
        }
        return true;
    }
};

TEST_F(PresentationPicture, AnArenaGameIsLetterboxedWithBlackBarsAboveAndBelow) {
    app.update_by(kFrame);
    go_to(app, ClientScreen::InGame);
    // Arena slot 0 is centred at (−260, 0); a pale ground fills the whole view around the character.
    auto& world = app.world();
    // A 60 × 60 square of two triangles. Moved to x = −260 it spans −290 to −230, far wider than
    // the 21 tiles in view, and its z of −10 puts it behind the character.
    engine::Mesh ground;
    ground.positions = {{-30, -30, 0}, {30, -30, 0}, {30, 30, 0}, {-30, 30, 0}};
    ground.indices = {0, 1, 2, 0, 2, 3};
    world.spawn_with(
        engine::Mesh2d{world.resource<engine::AssetStore<engine::Mesh>>()->add(std::move(ground))},
        engine::ColourMaterial2d{world.resource<engine::AssetStore<engine::ColourMaterial>>()->add(
            engine::ColourMaterial::of(engine::Colour::srgb(0.55f, 0.7f, 0.45f)))},
        engine::Transform::from_xyz(-260.0f, 0.0f, -10.0f));
    world.spawn_with(zandrel_world_data::identity::SelectedCharacter{"hammerer"},
                     zandrel_world_data::movement::WorldPosition{-260.0f, 1.0f},
                     zandrel_world_data::input::MovementIntent{});
    for (int i = 0; i < 3; ++i) app.update_by(kFrame);

    // The size is asserted before any pixel is read, since the row numbers below hold only for
    // 1024 × 640: the 6 spare rows split into 0–2 above and 637–639 below, and the view keeps
    // 3–636.
    const engine::CapturedImage shot = picture("presentation_arena_letterbox.png");
    ASSERT_EQ(shot.width, W);
    ASSERT_EQ(shot.height, H);
    for (const std::uint32_t y : {0u, 1u, 2u, 637u, 638u, 639u})
        EXPECT_TRUE(black_row(shot, y)) << "row " << y;
    // The first, middle and last row of the view, so a bar one row too thick fails. Column 5 lies
    // near the left edge, away from the character; the ground's colour there sums to about 434,
    // well over 100.
    for (const std::uint32_t y : {3u, 320u, 636u}) {
        const std::uint8_t* edge = shot.at(5, y);
        EXPECT_GT(edge[0] + edge[1] + edge[2], 100) << "row " << y << " is inside the view";
    }
}

// A ghost's hidden root hides everything below it, even parts that other systems write visible (its
// outlines, a hammer's faces).
TEST_F(PresentationPicture, AGhostDrawsNothingThoughItsPartsAreMarkedVisible) {
    app.update_by(kFrame);
    go_to(app, ClientScreen::InGame);
    auto& world = app.world();
    // No ground is spawned in this test, so whatever is not black in the picture comes from the
    // character.
    const engine::Entity ghost = world.spawn_with(zandrel_world_data::identity::SelectedCharacter{"hammerer"},
                                                  zandrel_world_data::movement::WorldPosition{0.0f, 0.0f},
                                                  zandrel_world_data::input::MovementIntent{});
    app.update_by(kFrame);
    const engine::CapturedImage seen = picture("presentation_ghost_before.png");
    // The sum is taken before the comparison, so each pixel adds 0 or 1 and not its brightness.
    std::size_t lit = 0;
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
            lit += seen.at(x, y)[0] + seen.at(x, y)[1] + seen.at(x, y)[2] > 0;
    // Without this the all-black check at the end would also pass for a character that was never
    // drawn.
    ASSERT_GT(lit, 1000u) << "the character is drawn while shown";

    // A ghost: the portal HUD hides its root; every part below is then marked visible on its own.
    world.insert(ghost, zandrel_world_data::portal::PortalState{zandrel_world_data::portal::PortalPhase{
                            zandrel_world_data::portal::PortalPhase::Ghost{}}});
    // Climbs the Parent links from `e`. It starts at the parent, so the ghost itself gives false
    // and its own Visibility stays untouched; the bound of 64 ends the climb even if the links
    // form a loop.
    const auto below_ghost = [&](engine::Entity e) {
        for (int depth = 0; depth < 64; ++depth) {
            const auto* parent = world.get<engine::Parent>(e);
            if (parent == nullptr) return false;
            if (parent->entity == ghost) return true;
            e = parent->entity;
        }
        return false;
    };
    int parts = 0;
    for (auto [e, visibility] : world.query<engine::Entity, engine::Mut<engine::Visibility>>()) {
        if (!below_ghost(e)) continue;
        *visibility = engine::Visibility::Visible;
        ++parts;
    }
    // Shows that a real hierarchy was marked visible; with no parts found the test would prove
    // nothing.
    ASSERT_GT(parts, 10);
    // The marks are already written when this frame runs, so the hidden root has to win over them
    // within a single update.
    app.update_by(kFrame);
    const engine::CapturedImage hidden = picture("presentation_ghost_hidden.png");
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            // ASSERT stops at the first lit pixel; EXPECT could report up to 655,360 failures.
            const std::uint8_t* p = hidden.at(x, y);
            ASSERT_EQ(p[0] + p[1] + p[2], 0) << "pixel " << x << ", " << y;
        }
}

}  // namespace

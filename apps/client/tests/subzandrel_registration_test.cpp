// Where the presentation puts the Overworld view: its update chain in order and only in the game screen,
// the camera framing before the ground pass and the camera update, the room clean-up on leaving the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/controller/fake_gamepads.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/ground_pass/ground_pass.hpp"
#include "zandrel_client/presentation/camera_view.hpp"
#include "zandrel_client/presentation/presentation_plugin.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_client/tessary/asset_library.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/movement.hpp"

namespace {

using zandrel_client::session::ClientScreen;

// Matches part of a name, so a system listed with its namespace is still found, and returns the
// first match. A missing name fails the test and yields the size of the list, which is past every
// real position.
std::size_t position(const std::vector<std::string>& order, const std::string& name) {
    const auto it = std::find_if(order.begin(), order.end(),
                                 [&](const std::string& s) { return s.find(name) != std::string::npos; });
    EXPECT_NE(it, order.end()) << name;
    return static_cast<std::size_t>(it - order.begin());
}

TEST(SubzandrelRegistration, ViewSystemsRunInOrderAndOnlyInTheGameScreen) {
    engine::App app;
    engine::WindowPlugin window;
    // Together with the headless renderer below this lets the whole presentation be built without
    // opening a window.
    window.headless = true;
    ASSERT_TRUE(window.try_build(app));
    app.add_plugins(engine::RenderPlugin{.headless = true});
    // The resources from here to the controller input are put in by hand, since the plugins that
    // would normally provide them are not added.
    app.insert_resource(zandrel_client::tessary::CharacterAssetLibrary{});
    app.insert_resource(zandrel_client::presentation::CameraView{});
    app.init_resource<engine::AssetStore<zandrel_client::ground::GroundMaterial>>();
    // A fake backend keeps the test independent of real gamepads.
    app.insert_main_thread_resource(zandrel_client::controller::ControllerInput::create(
                                        std::make_shared<zandrel_client::controller::FakeGamepadBackend>())
                                        .value());
    // The starting screen is the selection, so the first update below runs with the view systems
    // switched off.
    app.insert_state(ClientScreen::CharacterSelection);
    app.add_plugins(zandrel_client::ground_pass::GroundPassPlugin{});
    app.add_plugins(zandrel_client::projection::ProjectionDepthPresentationPlugin{});
    app.add_plugins(zandrel_client::presentation::ClientPresentationPlugin{});

    const auto update = app.system_order(engine::Update).value();
    const std::vector<std::string> chain{"track_active_view", "report_jump_phase", "apply_view_detail",
                                         "rebuild_room_visuals", "render_new_ankhs"};
    // Comparing neighbours is enough, because the positions are plain numbers and the order
    // carries over from pair to pair.
    for (std::size_t i = 1; i < chain.size(); ++i)
        EXPECT_LT(position(update, chain[i - 1]), position(update, chain[i])) << chain[i];
    const auto post = app.system_order(engine::PostUpdate).value();
    // The ground pass and the camera update read the camera, so the framing has to run before both
    // for them to see this frame's view.
    EXPECT_LT(position(post, "configure_view_camera"), position(post, "update_ground_pass"));
    EXPECT_LT(position(post, "configure_view_camera"), position(post, "update_cameras"));

    // In the selection screen the view stays untouched even with a controlled character in the Overworld.
    auto& world = app.world();
    // A controlled character on tile (23, 13): with rooms of 23 by 13 tiles, 23 / 23 = 1 and 13 /
    // 13 = 1, so it stands in room (1, 1).
    world.spawn_with(zandrel_world_data::input::MovementIntent{},
                     zandrel_world_data::identity::SelectedCharacter{"hammerer"},
                     zandrel_world_data::movement::WorldPosition{},
                     zandrel_world_data::subworld::SubworldId{1},
                     zandrel_world_data::subworld::GridMover{{23, 13}, std::nullopt, 0, 0});
    // One frame at 60 per second, in nanoseconds.
    app.update_by(engine::Duration{16'666'667});
    EXPECT_EQ(*world.resource<zandrel_client::subzandrel::ActiveView>(),
              zandrel_client::subzandrel::ActiveView{});
    // This only requests the new screen; the change takes effect during an update.
    world.resource<engine::NextState<ClientScreen>>()->set(ClientScreen::InGame);
    app.update_by(engine::Duration{16'666'667});
    // The second update gives the view systems a full frame in the game screen before the room is
    // read.
    app.update_by(engine::Duration{16'666'667});
    EXPECT_EQ(world.resource<zandrel_client::subzandrel::ActiveView>()->room,
              (zandrel_client::subzandrel::RoomCoord{1, 1}));
    world.resource<engine::NextState<ClientScreen>>()->set(ClientScreen::CharacterSelection);
    // One update must be enough to leave the game and reset the view; otherwise the old room would
    // still be active on the next entry.
    app.update_by(engine::Duration{16'666'667});
    EXPECT_EQ(*world.resource<zandrel_client::subzandrel::ActiveView>(),
              zandrel_client::subzandrel::ActiveView{})
        << "reset on leaving the game";
}

}  // namespace

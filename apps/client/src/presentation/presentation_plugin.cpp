// What the presentation registers so far: the resources the input systems and the Overworld view read and
// write, the input chain, and the Overworld view's systems at their places in the frame.
#include "zandrel_client/presentation/presentation_plugin.hpp"

#include "engine/render/render_plugin.hpp"
#include "zandrel_client/ground_pass/ground_pass.hpp"
#include "zandrel_client/input/input_plugin.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/subzandrel/ankh_visuals.hpp"
#include "zandrel_client/subzandrel/framing.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_network/client_transport.hpp"

namespace zandrel_client::presentation {
namespace {

using session::ClientScreen;

// Until the character visuals exist, the controlled character counts as rendered and one camera shows the
// game, so that the Overworld view has a character to follow and a camera to frame.
void mark_controlled_characters(
    engine::Query<engine::Entity, engine::With<zandrel_world_data::input::MovementIntent>,
                  engine::Without<RenderedCharacter>>
        controlled,
    engine::Commands commands) {
    for (auto [e] : controlled) commands.insert(e, RenderedCharacter{});
}

void spawn_presentation_camera(engine::Commands commands) {
    commands.spawn(engine::RenderCamera{}, engine::OrthoProjection{}, engine::Transform{},
                   PresentationCamera{});
}

// Both go when the character visuals and the presentation camera take their places.
void add_stand_ins(engine::App& app) {
    app.add_systems(engine::Startup, engine::system<spawn_presentation_camera>());
    app.add_systems(engine::Update, engine::system<mark_controlled_characters>().run_if(
                                        engine::in_state(ClientScreen::InGame)));
}

}  // namespace

void ClientPresentationPlugin::build(engine::App& app) const {
    app.init_resource<input::ClientInputFocus>();
    app.init_resource<zandrel_network::ClientPlayerInput>();
    app.init_resource<subzandrel::ActiveView>();
    app.init_resource<subzandrel::RoomVisuals>();
    app.init_resource<subzandrel::ViewZoom>();
    app.init_resource<subzandrel::ViewStep>();
    app.add_message<frame_stats::TelemetryEvent>();
    input::add_player_input_systems(app);

    add_stand_ins(app);
    app.add_systems(engine::OnExit(ClientScreen::InGame), engine::system<subzandrel::cleanup_grid_visuals>());
    app.add_systems(engine::Update, engine::chain(engine::system<subzandrel::track_active_view>(),
                                                  engine::system<subzandrel::report_jump_phase>(),
                                                  engine::system<subzandrel::apply_view_detail>(),
                                                  engine::system<subzandrel::rebuild_room_visuals>(),
                                                  engine::system<subzandrel::render_new_ankhs>())
                                        .after(mark_controlled_characters)
                                        .run_if(engine::in_state(ClientScreen::InGame)));
    app.add_systems(engine::PostUpdate, engine::system<subzandrel::configure_view_camera>()
                                            .run_if(engine::in_state(ClientScreen::InGame))
                                            .before(ground_pass::update_ground_pass)
                                            .before(engine::RenderSet::CameraUpdate));
}

}  // namespace zandrel_client::presentation

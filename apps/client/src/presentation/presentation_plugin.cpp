// Where every presentation system runs: the screen transitions, the frame groups of both screens, the
// fixed-tick history of the local character and the post-update chain that places everything before
// transforms are propagated.
#include "zandrel_client/presentation/presentation_plugin.hpp"

#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "zandrel_client/arena/arena.hpp"
#include "zandrel_client/frame_stats/telemetry_event.hpp"
#include "zandrel_client/ground_pass/ground_pass.hpp"
#include "zandrel_client/hammer/hammer_pose.hpp"
#include "zandrel_client/input/input_plugin.hpp"
#include "zandrel_client/jump_hud/jump_hud.hpp"
#include "zandrel_client/mage/mage.hpp"
#include "zandrel_client/portal_hud/ghost_hud.hpp"
#include "zandrel_client/portal_hud/portal_hud.hpp"
#include "zandrel_client/portal_hud/suction.hpp"
#include "zandrel_client/pose/pose.hpp"
#include "zandrel_client/presentation/banner.hpp"
#include "zandrel_client/presentation/camera.hpp"
#include "zandrel_client/presentation/character_visuals.hpp"
#include "zandrel_client/presentation/msaa.hpp"
#include "zandrel_client/presentation/selection.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/subzandrel/ankh_visuals.hpp"
#include "zandrel_client/subzandrel/framing.hpp"
#include "zandrel_client/subzandrel/room_visuals.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_client/view_settings.hpp"
#include "zandrel_network/client_transport.hpp"

namespace zandrel_client::presentation {
namespace {

using engine::chain;
using engine::group;
using engine::in_state;
using engine::system;
using session::ClientScreen;

void add_screen_transitions(engine::App& app) {
    app.add_systems(engine::OnEnter(ClientScreen::CharacterSelection), system<setup_selection>());
    app.add_systems(engine::OnEnter(ClientScreen::InGame), system<configure_ingame_camera>());
    app.add_systems(engine::OnExit(ClientScreen::CharacterSelection), system<cleanup_selection>());
    app.add_systems(engine::OnEnter(ClientScreen::InGame), system<clear_rejection_banner>());
}

// Leaving the game screen removes arenas, rooms and Ankhs, the jump HUD and the portal HUD, one group
// with no order among its members; and a fifth member, the mage beam bars: they are despawned only by
// their sync, which runs in the game screen alone, so without it a beam drawn at the moment of leaving
// would stay on the selection screen until the next game (docs/screens.md).
void add_game_screen_cleanup(engine::App& app) {
    app.add_systems(engine::OnExit(ClientScreen::InGame),
                    group(system<arena::cleanup_arenas>(), system<subzandrel::cleanup_grid_visuals>(),
                          system<jump_hud::cleanup_jump_hud>(), system<portal_hud::cleanup_portal_hud>(),
                          system<mage::cleanup_mage_beams>()));
}

void add_frame_groups(engine::App& app) {
    app.add_systems(
        engine::Update,
        group(group(system<configure_ingame_camera>(), system<apply_letterbox_viewport>())
                  .run_if(in_state(ClientScreen::InGame)),
              chain(system<handle_selection_input>(), system<update_selection_feedback>())
                  .run_if(in_state(ClientScreen::CharacterSelection)),
              input::player_input_chain(), system<pose::apply_body_facing>(),
              chain(system<render_new_players>(), system<initialize_local_render_history>())
                  .run_if(in_state(ClientScreen::InGame)),
              system<repick_character>().run_if(in_state(ClientScreen::InGame)),
              system<show_join_rejection>().run_if(in_state(ClientScreen::InGame)),
              system<arena::sync_arenas>().run_if(in_state(ClientScreen::InGame)),
              group(system<portal_hud::attach_deform_pivots>(), system<portal_hud::animate_suction>(),
                    system<portal_hud::emit_suction_particles>(),
                    system<portal_hud::move_suction_particles>(), system<portal_hud::waver_ghost_veil>())
                  .run_if(in_state(ClientScreen::InGame)),
              chain(system<subzandrel::track_active_view>(), system<subzandrel::report_jump_phase>(),
                    system<subzandrel::apply_view_detail>(), system<subzandrel::rebuild_room_visuals>(),
                    system<subzandrel::render_new_ankhs>(), system<jump_hud::sync_jump_hud>(),
                    system<portal_hud::render_new_portals>(), system<portal_hud::animate_portals>(),
                    system<portal_hud::sync_portal_hud>(), system<portal_hud::sync_ghost_hud>(),
                    system<portal_hud::hide_ghost_casters>())
                  .after(initialize_local_render_history)
                  .run_if(in_state(ClientScreen::InGame))));
}

void add_post_update_chain(engine::App& app) {
    app.add_systems(
        engine::PostUpdate,
        chain(system<sync_rendered_positions>(), system<apply_run_motion>(), system<update_health_bars>(),
              system<follow_local_character>(), system<subzandrel::configure_view_camera>(),
              system<pose::apply_eye_gaze>(), system<mage::apply_mage_eye_charge>(),
              system<mage::sync_mage_beam_visuals>(), system<pose::apply_character_status_presentation>(),
              system<hammer::apply_hammer_pose>())
            .run_if(in_state(ClientScreen::InGame))
            // The ground pass renders from the framed camera of the same frame.
            .before(ground_pass::update_ground_pass)
            .before(engine::RenderSet::CameraUpdate)
            .before(engine::RenderSet::Propagate));
}

}  // namespace

void ClientPresentationPlugin::build(engine::App& app) const {
    app.insert_resource(library);
    app.insert_resource(MsaaSamples{msaa_setting(env)});
    app.init_resource<input::ClientInputFocus>();
    app.init_resource<subzandrel::ActiveView>();
    app.init_resource<subzandrel::RoomVisuals>();
    app.init_resource<subzandrel::ViewZoom>();
    app.init_resource<subzandrel::ViewStep>();
    app.init_resource<portal_hud::PortalLook>();
    // The input chain writes the player's input and the Overworld view reports its phases.
    app.init_resource<zandrel_network::ClientPlayerInput>();
    app.add_message<frame_stats::TelemetryEvent>();

    add_screen_transitions(app);
    app.add_observer(activate_selection_button);
    add_game_screen_cleanup(app);
    add_frame_groups(app);
    app.add_systems(engine::FixedPostUpdate,
                    system<capture_local_render_positions>().run_if(in_state(ClientScreen::InGame)));
    add_post_update_chain(app);
}

}  // namespace zandrel_client::presentation

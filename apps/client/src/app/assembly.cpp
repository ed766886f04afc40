// Assembling the client application in its fixed order; later plugins (rendering of the world) take their
// places in that order when they exist.
#include "zandrel_client/app/assembly.hpp"

#include <utility>

#include "display.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/frame_stats/frame_stats.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/ground_pass/ground_pass.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/prediction/prediction_plugin.hpp"
#include "zandrel_client/presentation/presentation_plugin.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_subworld04/arena_plugin.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"
#include "zandrel_world_data/respawn.hpp"

namespace zandrel_client::app {

// Consumes `values`: its parts are moved into the app one by one, so each may be read only before
// its move. Opening the window is the one step whose failure is handled here; it comes before the
// other plugins and the resources, and an error there destroys the half-built app and reaches the
// caller as a StartupError. On success the caller owns the app, built but not yet run.
engine::Result<std::unique_ptr<engine::App>, startup::StartupError> build_client_app(
    startup::StartupValues values, const ClientAppOptions& options) {
    auto app = std::make_unique<engine::App>();

    // Goes first, so whatever it sets up is in place before the window is opened.
    options.log.build(*app);
    engine::WindowPlugin window;
    window.primary.title = "Quillmere";
    window.primary.width = 1024;
    window.primary.height = 640;
    window.primary.resizable = true;
    window.primary.present_mode = engine::PresentMode::AutoVsync;
    window.headless = options.headless;
    // Has to precede try_build, because SDL reads the driver hint when its video side starts. A
    // headless run skips it, since the filter would rule out the offscreen and dummy drivers.
    if (!options.headless) prefer_visible_video_drivers(options.env);
    // Without a display there is nothing to play in: SDL's text ends the program like a start-up error.
    if (auto opened = window.try_build(*app); !opened)
        return engine::Err(startup::StartupError{opened.error().message});
    app->add_plugins(engine::RenderPlugin{.headless = options.headless});
    app->add_plugins(engine::ui::UiPlugin{});
    app->add_plugins(projection::ProjectionDepthPresentationPlugin{}, paper::PaperPlugin{},
                     ground::GroundPlugin{}, ground_pass::GroundPassPlugin{.env = options.env});

    app->add_plugins(frame_stats::FrameStatsPlugin{.env = options.env});

    app->insert_resource(engine::ClearColour{engine::Colour::black()});
    // The rules set the fixed clock; the session's networking ticks at their duration.
    const engine::Duration tick = values.rules.tick_duration;
    // Moves the rules away, which is why the tick duration was copied out beforehand for the
    // session plugin further down.
    zandrel_subzandrel::add_game_rules(*app, std::move(values.rules));
    app->insert_resource(values.hammer_presentation);
    app->insert_resource(std::move(values.documents.content));

    app->add_plugins(zandrel_subworld04::ArenaPlugin{});

    app->insert_resource(values.camera_view);
    app->insert_resource(
        zandrel_world_data::respawn::SpawnLayout{{zandrel_world_data::movement::WorldPosition{0.0f, 0.0f}}});

    // The controller is dereferenced unchecked, so `values` must arrive holding one.
    app->insert_main_thread_resource(std::move(*values.controller));

    app->add_plugins(prediction::ClientPredictionPlugin{});

    zandrel_network::ClientEndpoint endpoint = std::move(values.endpoint);
    // Replaces any hash the endpoint arrived with by that of the compiled-in map table, and must
    // happen before the endpoint is moved into the session plugin.
    endpoint.map_hash = zandrel_subzandrel::world_map::MAP_HASH;
    app->add_plugins(session::ClientSessionPlugin{std::move(endpoint), values.client_id, tick,
                                                  values.snapshot_interval, values.interpolation_ratio,
                                                  values.network_profile});

    app->add_plugins(presentation::ClientPresentationPlugin{std::move(values.asset_library), options.env});
    return app;
}

// Borrows the app; ownership stays with the caller.
void run_client_app(engine::App& app) { app.run(); }

}  // namespace zandrel_client::app

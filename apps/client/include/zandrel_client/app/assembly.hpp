// The application assembled from the start-up's values: the framework's plugins with the game's window
// and logging, the rule resources, the session and the presentation, in their fixed order.
#pragma once

#include <memory>

#include "engine/core/process.hpp"
#include "engine/core/result.hpp"
#include "engine/ecs/app.hpp"
#include "zandrel_client/logging.hpp"
#include "zandrel_client/startup/startup.hpp"

namespace zandrel_client::app {

struct ClientAppOptions {
    // No SDL window at all (tests): the window entity exists and events come only from the test.
    bool headless = false;
    LogPlugin log = game_log_plugin();
    // Read for the display (which video drivers can show the window) and by the frame statistics.
    engine::EnvLookup env = engine::process_env;
};

// The application, ready to run. Fails only when the window cannot open (no display): SDL's text.
engine::Result<std::unique_ptr<engine::App>, startup::StartupError> build_client_app(
    startup::StartupValues values, const ClientAppOptions& options = {});

// Runs the application until its window closes; the loop's outcome is not looked at.
void run_client_app(engine::App& app);

}  // namespace zandrel_client::app

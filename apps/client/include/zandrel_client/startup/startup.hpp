// The client's start-up: the command line, the environment and the built-in documents turned, in one
// fixed order, into every value the application is assembled from, or into the first error as one line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/process.hpp"
#include "engine/core/result.hpp"
#include "engine/ecs/time.hpp"
#include "zandrel_client/controller/controller_input.hpp"
#include "zandrel_client/hammer/hammer_presentation.hpp"
#include "zandrel_client/presentation/camera_view.hpp"
#include "zandrel_client/tessary/asset_library.hpp"
#include "zandrel_configs/runtime_config.hpp"
#include "zandrel_network/config.hpp"
#include "zandrel_network/profile.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace zandrel_client::startup {

// The first failed step, in its diagnostic form: what follows "Error: ". May hold control characters
// from outside text; printable_line() makes it one line.
struct StartupError {
    std::string diagnostic;
    friend bool operator==(const StartupError&, const StartupError&) = default;
};

// What start-up reads besides argv and the environment; tests swap any of it.
struct StartupSources {
    std::string_view config_toml = zandrel_configs::embedded_text();
    zandrel_network::LocalKeySource local_key = zandrel_network::local_play_key;
    zandrel_network::Resolver resolver = zandrel_network::system_resolver;
};

// Every value the application is assembled from.
struct StartupValues {
    bool test_mode = false;
    std::uint64_t client_id = 0;
    zandrel_network::ClientEndpoint endpoint;  // map hash 0: assembly sets the program's
    zandrel_network::NetworkSimulationProfile network_profile =
        zandrel_network::NetworkSimulationProfile::Off;
    zandrel_subzandrel::GameDocuments documents;
    zandrel_subzandrel::GameRules rules;  // tile step, tick duration, movement step and the rule resources
    std::optional<controller::ControllerInput> controller;
    tessary::CharacterAssetLibrary asset_library;  // from a copy of the content
    hammer::HammerPresentationRules hammer_presentation;
    engine::Duration snapshot_interval{0};
    presentation::CameraView camera_view;
    float interpolation_ratio = 0.0f;
};

// The client id from the command line (the program first), or `pid` when there is none.
engine::Result<std::uint64_t, StartupError> client_id_from(const std::vector<std::string>& arguments,
                                                           std::uint32_t pid);

// Steps 1 to 22 of the start-up; its only side effects are the test-mode switch and the opened gamepad
// backend. `env` gives raw values (unset: none).
engine::Result<StartupValues, StartupError> run_startup(const std::vector<std::string>& arguments,
                                                        const engine::EnvLookup& env, std::uint32_t pid,
                                                        const StartupSources& sources,
                                                        std::shared_ptr<controller::GamepadBackend> gamepads);

// "Error: " + the diagnostic + "\n", with every control character escaped so it stays one line.
std::string error_line(const StartupError& error);

}  // namespace zandrel_client::startup

// A start-up over a chosen environment, configuration text and fake gamepads, with a fixed local-play key
// and a resolver that never leaves the process; and options that assemble its values silently.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zandrel_client/app/assembly.hpp"
#include "zandrel_client/controller/fake_gamepads.hpp"
#include "zandrel_client/startup/startup.hpp"

namespace startup_test {

using Env = std::map<std::string, std::string>;
inline constexpr std::uint32_t kPid = 4242;

inline zandrel_client::startup::StartupSources test_sources(std::string_view config_toml) {
    zandrel_client::startup::StartupSources sources;
    sources.config_toml = config_toml;
    sources.local_key = [] { return zandrel_network::key_from_hex("test", std::string(64, 'a')); };
    sources.resolver = [](std::string_view) {
        return engine::Result<std::vector<engine::net::SocketAddress>, engine::net::ResolveError>(
            std::vector{engine::net::SocketAddress::v4(10, 0, 0, 7, 5000)});
    };
    return sources;
}

inline engine::EnvLookup lookup_in(const Env& env) {
    return [&env](std::string_view name) -> std::optional<std::string> {
        const auto found = env.find(std::string(name));
        if (found == env.end()) return std::nullopt;
        return found->second;
    };
}

inline engine::Result<zandrel_client::startup::StartupValues, zandrel_client::startup::StartupError> start(
    const std::vector<std::string>& args, const Env& env = {},
    std::string_view config_toml = zandrel_configs::embedded_text(),
    std::optional<std::string> gamepad_error = std::nullopt) {
    std::vector<std::string> arguments{"zandrel_client"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    auto gamepads = std::make_shared<zandrel_client::controller::FakeGamepadBackend>();
    gamepads->open_error = std::move(gamepad_error);
    return zandrel_client::startup::run_startup(arguments, lookup_in(env), kPid, test_sources(config_toml),
                                                gamepads);
}

// The diagnostic of a failed start-up, "ok" for a successful one.
inline std::string outcome(
    const engine::Result<zandrel_client::startup::StartupValues, zandrel_client::startup::StartupError>& r) {
    return r ? std::string("ok") : r.error().diagnostic;
}

// Assembly options that log nothing and leave no telemetry file: the directory cannot be made.
inline zandrel_client::app::ClientAppOptions quiet_app_options(bool headless) {
    zandrel_client::app::ClientAppOptions options;
    options.headless = headless;
    options.log.output = [](std::string_view) {};
    options.env = [](std::string_view name) -> std::optional<std::string> {
        if (name == "ZANDREL_LOG_DIR") return "/dev/null";
        return std::nullopt;
    };
    return options;
}

}  // namespace startup_test

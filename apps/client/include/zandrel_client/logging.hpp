// The client's console log: what the player sees of engine::log. The game's own messages (target
// "game_console") and every error, each as a bare line; the rest stays hidden unless ZANDREL_LOG asks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/core/process.hpp"
#include "engine/ecs/app.hpp"

namespace zandrel_client {

// Replaces the default filter when set: directives as engine::log::Filter reads them, for example
// "warn" or "error,zandrel_client::frame_stats=debug".
inline constexpr std::string_view kLogFilterVariable = "ZANDREL_LOG";

using LineFormatter = std::function<std::string(const engine::log::Record&)>;

// Settings of the logging plugin. Building it installs the console sink behind engine::log; the
// environment is read then and only then.
struct LogPlugin {
    engine::log::Level level = engine::log::Level::Info;  // for every target without a directive
    std::string filter;                                   // directives added to the level
    // Makes the line format at build time; without one, lines take engine::log::plain_line's form.
    std::function<LineFormatter(const engine::EnvLookup&)> formatter;
    engine::EnvLookup env = engine::process_env;
    // Takes each finished line; the process's error stream unless replaced.
    std::function<void(std::string_view line)> output;

    void build(engine::App& app) const;
};

// Level error, filter "game_console=debug", the game's console formatter: engine::console_line,
// coloured unless NO_COLOR says otherwise. Reads nothing.
LogPlugin game_log_plugin();

}  // namespace zandrel_client

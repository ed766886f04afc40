// The program zandrel_client: start-up, then the application until its window closes. Any failure before
// the window is one "Error: " line on the error stream and exit status 1.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/process.hpp"
#include "zandrel_client/app/assembly.hpp"
#include "zandrel_client/controller/sdl_gamepads.hpp"
#include "zandrel_client/startup/startup.hpp"

namespace {

int fail(const zandrel_client::startup::StartupError& error) {
    const std::string line = zandrel_client::startup::error_line(error);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing may reach the console before the console sink exists, so the start-up's line stays alone.
    engine::log::set_sink(engine::log::discarding_sink());
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);

    auto values = zandrel_client::startup::run_startup(arguments, engine::process_env, engine::process_id(),
                                                       {}, zandrel_client::controller::sdl_gamepad_backend());
    if (!values) return fail(values.error());
    auto app = zandrel_client::app::build_client_app(std::move(values).value());
    if (!app) return fail(app.error());
    zandrel_client::app::run_client_app(**app);
    return 0;
}

// Running one system registration: parameter checks, change ticks, command application, error logging.
#include "engine/ecs/system.hpp"

#include "engine/core/log.hpp"

namespace engine {

// Returns the system's own answer, or false when a parameter is missing. A skipped run leaves
// last_run_ alone, so the next real run still compares against the last tick at which the system
// actually ran.
bool SystemBase::run(World& world) {
    if (const std::string_view absent = missing(world); !absent.empty()) {
        if (!reported_missing_) engine::log::error("ecs", "system {} skipped: {} is missing", name_, absent);
        reported_missing_ = true;
        return false;
    }
    // Clearing the flag here makes a parameter that disappears again later produce a new error.
    reported_missing_ = false;
    const Tick this_run = world.begin_system_run();
    const bool answer = invoke(world, RunContext{last_run_, this_run});
    last_run_ = this_run;
    world.end_system_run();
    return answer;
}

void log_system_error(std::string_view system, std::string_view error) {
    engine::log::error("ecs", "system {} failed: {}", system, error);
}

}  // namespace engine

// Running one system registration: parameter checks, change ticks, command application, error logging;
// plus the process-wide type ids and interned label names.
#include "engine/ecs/system.hpp"

#include "engine/core/log.hpp"

#include <atomic>
#include <mutex>
#include <set>

namespace engine {

bool SystemBase::run(World& world) {
    if (const std::string_view absent = missing(world); !absent.empty()) {
        if (!reported_missing_) engine::log::error("ecs", "system {} skipped: {} is missing", name_, absent);
        reported_missing_ = true;
        return false;
    }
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

namespace detail {

std::size_t next_type_id() {
    static std::atomic<std::size_t> next{1};
    return next.fetch_add(1);
}

std::string_view intern(std::string name) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> names;
    const std::lock_guard<std::mutex> lock(mutex);
    return *names.insert(std::move(name)).first;
}

}  // namespace detail
}  // namespace engine

// Interned label names: one copy of each name for the life of the process.
#include "engine/ecs/label.hpp"

#include <mutex>
#include <set>
#include <string>

namespace engine::detail {

std::string_view intern(std::string name) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> names;
    const std::lock_guard<std::mutex> lock(mutex);
    return *names.insert(std::move(name)).first;
}

}  // namespace engine::detail

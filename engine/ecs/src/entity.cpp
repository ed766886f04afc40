// The process-wide type ids.
#include "engine/ecs/entity.hpp"

#include <atomic>

namespace engine::detail {

std::size_t next_type_id() {
    static std::atomic<std::size_t> next{1};
    return next.fetch_add(1);
}

}  // namespace engine::detail

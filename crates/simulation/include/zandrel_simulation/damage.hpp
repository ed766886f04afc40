// Damage travels as a message: every cause writes one during the tick, and only the resolution step
// subtracts them. Not sent over the network; each side produces and consumes its own.
#pragma once

#include <optional>

#include "engine/ecs/entity.hpp"

namespace zandrel_simulation {

struct DamageDealt {
    engine::Entity target;
    std::optional<engine::Entity> source;  // empty for self-inflicted damage (exhaustion)
    float amount = 0.0f;
};

}  // namespace zandrel_simulation

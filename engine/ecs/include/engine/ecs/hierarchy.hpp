// Parent/child links between entities. Keep them consistent through World::set_parent / remove_parent
// (or the matching commands) rather than inserting these components by hand.
#pragma once

#include "engine/ecs/entity.hpp"

#include <vector>

namespace engine {

struct Parent {
    Entity entity;
    friend bool operator==(const Parent&, const Parent&) = default;
};

// The children in the order they were attached.
struct Children {
    std::vector<Entity> entities;
    friend bool operator==(const Children&, const Children&) = default;
};

}  // namespace engine

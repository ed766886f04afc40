// Where the dead come back: the world's spawn positions. Kept by each side for itself, never sent.
#pragma once

#include <cstdint>
#include <vector>

#include "zandrel_world_data/movement.hpp"

namespace zandrel_world_data::respawn {

// Resource, one per world.
struct SpawnLayout {
    std::vector<movement::WorldPosition> positions{};
    friend bool operator==(const SpawnLayout&, const SpawnLayout&) = default;
};

// An index into SpawnLayout::positions.
struct SpawnPoint {
    std::uint32_t index = 0;
    friend bool operator==(const SpawnPoint&, const SpawnPoint&) = default;
};

}  // namespace zandrel_world_data::respawn

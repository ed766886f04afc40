// The smoothing the replicated-component table names for remote positions.
#include "zandrel_network/replicated_components.hpp"

namespace zandrel_network {

namespace wd = zandrel_world_data;

wd::movement::WorldPosition interpolate_position(const wd::movement::WorldPosition& start,
                                                 const wd::movement::WorldPosition& end, float t) {
    return {start.x + (end.x - start.x) * t, start.y + t * (end.y - start.y)};
}

}  // namespace zandrel_network

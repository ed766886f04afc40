// A movement intent read as one of the four grid directions.
#include "zandrel_subzandrel/grid_direction.hpp"

#include <algorithm>
#include <cmath>

namespace zandrel_subzandrel {

std::optional<TileCoord> grid_direction(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    if (std::max(ax, ay) < 0.5f) return std::nullopt;
    if (ax >= ay) return TileCoord{std::signbit(x) ? -1 : 1, 0};
    return TileCoord{0, std::signbit(y) ? -1 : 1};
}

}  // namespace zandrel_subzandrel

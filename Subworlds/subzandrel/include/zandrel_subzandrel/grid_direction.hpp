// The one way a movement intent becomes a grid direction on the Overworld: never diagonal.
#pragma once

#include <optional>

#include "zandrel_subzandrel/tile_coord.hpp"

namespace zandrel_subzandrel {

// One unit along the dominant axis ((sign x, 0) when |x| ≥ |y|, ties going to x, else (0, sign y)),
// the sign taken from the float's sign bit; none unless both components are finite and the larger
// magnitude reaches 0.5.
std::optional<TileCoord> grid_direction(float x, float y);

}  // namespace zandrel_subzandrel

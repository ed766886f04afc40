// The terrain's drawings, keyed by asset key.
#pragma once

#include "drawings.hpp"

namespace content_gen {

std::map<std::string, Drawing> terrain_drawings();

}  // namespace content_gen

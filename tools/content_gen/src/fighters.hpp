// The fighters' drawings (characters), keyed by asset key.
#pragma once

#include "drawings.hpp"

namespace content_gen {

std::map<std::string, Drawing> fighter_drawings();

}  // namespace content_gen

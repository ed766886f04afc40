// The casters' drawings (characters), keyed by asset key.
#pragma once

#include "drawings.hpp"

namespace content_gen {

std::map<std::string, Drawing> caster_drawings();

}  // namespace content_gen

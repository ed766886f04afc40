// Props, items, weapons (the hammer included) and symbols, keyed by asset key.
#pragma once

#include "drawings.hpp"

namespace content_gen {

std::map<std::string, Drawing> object_drawings();

}  // namespace content_gen

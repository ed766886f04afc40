// One drawing function per asset: each fills in the components, frames and regions of its asset.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "package.hpp"

namespace content_gen {

using Drawing = std::function<void(Asset&)>;

// The characters' drawings, keyed by asset key.
std::map<std::string, Drawing> caster_drawings();
std::map<std::string, Drawing> fighter_drawings();
// Props, items, terrain, weapons (the hammer included) and symbols.
std::map<std::string, Drawing> object_drawings();
std::map<std::string, Drawing> terrain_drawings();

// The asset id of a catalogued key ("asset_N"); references name their target by it.
std::string asset_id_of(const std::string& key);

}  // namespace content_gen

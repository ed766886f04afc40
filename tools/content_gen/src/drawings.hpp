// One drawing function per asset: each fills in the components, frames and regions of its asset.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "package.hpp"

namespace content_gen {

// Each family of assets keys its drawings by asset key: casters.hpp, fighters.hpp, objects.hpp, terrain.hpp.
using Drawing = std::function<void(Asset&)>;

}  // namespace content_gen

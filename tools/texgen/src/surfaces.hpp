// The paper and the plain ground textures, made from seeded noise.
#pragma once

#include "texgen.hpp"

namespace texgen {

Raster paper();
Raster dirt();
Raster wash();

}  // namespace texgen

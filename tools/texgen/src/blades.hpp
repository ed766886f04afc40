// The ground textures drawn from blades, and every texture of the generator under its file name.
#pragma once

#include <vector>

#include "texgen.hpp"

namespace texgen {

BladeTextures grass();
BladeTextures understory();

// Every texture under the file name it is built into the program with.
std::vector<NamedTexture> all_textures();

}  // namespace texgen

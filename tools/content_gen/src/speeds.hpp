// The characters' movement masses as the game derives them from the drawings, and the check that keeps
// the rogue the lightest, and so the only character at the top pace.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "package.hpp"

namespace content_gen {

// Each drawn character's movement mass: its mass-classed components' filled areas times their class's
// density, as the embedded mass model and tuning say.
std::map<std::string, double> movement_masses(const std::vector<Asset>& characters);

// Throws std::logic_error naming every character that is not heavier than the rogue.
void check_rogue_is_lightest(const std::vector<Asset>& characters);

}  // namespace content_gen

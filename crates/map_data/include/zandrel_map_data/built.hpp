// The map builder: turns a map source directory (ground.json and rooms/NNNN.json) into the table of the
// built world map, two layers of one byte per tile in the order of dimensions::tile_index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/result.hpp"

namespace zandrel_map_data::built {

// Every entry's full path, in the order the system delivers them; the first entry that cannot be read
// ends the listing with the system's error, and no partial list is returned.
engine::Result<std::vector<std::filesystem::path>, std::error_code> list_directory(
    const std::filesystem::path& dir);

// Builds the world map table (dimensions::TABLE_BYTES bytes). Room file N holds room (N mod 100,
// N / 100), that is, its number is the room index; a room without a file has the legend's default ground
// and no objects. The built ground codes are 0 for the kind named "grass" and 1 for "water"; the only
// object is "tree" (code 1). A failure is one German line naming the file that caused it.
engine::Result<std::vector<std::uint8_t>, std::string> build_map(const std::filesystem::path& dir);

}  // namespace zandrel_map_data::built

// A throwaway map source directory: the standard ground legend and the room files a caller supplies,
// in a fresh directory of the system's temporary directory that is deleted again with its owner.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/temp_dir.hpp"

namespace zandrel_map_data::temp {

// ground.json of every temporary map: g grass (walkable, the default) and w water, codes 0 and 1.
inline constexpr std::string_view STANDARD_LEGEND =
    "{\n"
    "  \"default\": \"g\",\n"
    "  \"kinds\": {\n"
    "    \"g\": { \"name\": \"grass\", \"walkable\": true },\n"
    "    \"w\": { \"name\": \"water\", \"walkable\": false }\n"
    "  }\n"
    "}\n";

// A room file to write: its name inside rooms/ (normally room::room_file_name) and its content.
using RoomFile = std::pair<std::string, std::string>;

class TempMap {
  public:
    // Creates "zandrel-map-<tag>-<pid>-XXXXXX" (a fresh, unpredictable name that no one else can hold)
    // with ground.json and rooms/ holding `rooms` in order (a later file of the same name wins). The tag
    // may hold only A-Z, a-z, 0-9, "-" and "_"; each file name must be one plain path component. A
    // failure is one line: the step ("temp map dir", "ground.json", "room file") and the system's error.
    static engine::Result<TempMap, std::string> create(std::string_view tag,
                                                       const std::vector<RoomFile>& rooms);

    // Deleted again, with everything in it, when the map goes; a failure is ignored.
    const std::filesystem::path& path() const { return dir_.path(); }

  private:
    explicit TempMap(engine::TemporaryDirectory dir) : dir_(std::move(dir)) {}
    engine::TemporaryDirectory dir_;
};

// Usable as a tag: only A-Z, a-z, 0-9, "-" and "_".
bool valid_tag(std::string_view tag);
// One plain path component: not empty, not "." or "..", no "/", "\" or NUL.
bool valid_file_name(std::string_view name);

}  // namespace zandrel_map_data::temp

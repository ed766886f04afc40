// Building the world map table from a map source directory through the room and legend readers.
#include "zandrel_map_data/built.hpp"

#include <fmt/format.h>
#include <array>
#include <optional>

#include "engine/reader/error.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_map_data/legend.hpp"
#include "zandrel_map_data/room.hpp"

namespace zandrel_map_data::built {

namespace {

namespace dim = dimensions;

// The codes the built table stores, whatever codes the directory's own legend gives its kinds.
std::optional<std::uint8_t> built_ground_code(std::string_view name) {
    if (name == "grass") return std::uint8_t{0};
    if (name == "water") return std::uint8_t{1};
    return std::nullopt;
}

// The result is never 0, because a 0 byte in the object layer is what a tile without an object
// keeps from the table's initial fill.
std::optional<std::uint8_t> built_object_code(std::string_view key) {
    if (key == "tree") return std::uint8_t{1};
    return std::nullopt;
}

// Copies one room into both layers. A room's tiles are contiguous in each layer, so one base
// serves both: room 42 starts at 42 × 299 = 12558, and tile (5, 2) has i = 5 + 23 × 2 = 51, so its
// object code goes to 2990000 + 12558 + 51 = 3002609. This arithmetic must agree with
// dimensions::tile_index.
void write_room(std::vector<std::uint8_t>& table, std::uint16_t room_index,
                const std::array<std::uint8_t, 256>& ground_codes, const room::RoomDoc& doc) {
    const std::size_t base = std::size_t{room_index} * dim::TILES_PER_ROOM;
    for (std::size_t i = 0; i < dim::TILES_PER_ROOM; ++i)
        table[dim::GROUND_LAYER_OFFSET + base + i] = ground_codes[doc.grounds()[i]];
    for (const auto& [tile, key] : doc.objects()) {
        const auto i = static_cast<std::size_t>(tile.x) +
                       static_cast<std::size_t>(dim::ROOM_WIDTH) * static_cast<std::size_t>(tile.y);
        // The dereference relies on build_map having refused every document with a key that has no
        // built code; the blank document has no objects.
        table[dim::OBJECT_LAYER_OFFSET + base + i] = *built_object_code(key);
    }
}

}  // namespace

engine::Result<std::vector<std::filesystem::path>, std::error_code> list_directory(
    const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    if (error) return engine::Err(error);
    std::vector<std::filesystem::path> entries;
    // A failed increment turns the iterator into the end iterator, so the loop also stops on an
    // error; only the check after it tells a failure from a complete listing.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        entries.push_back(dir / it->path().filename());
    }
    if (error) return engine::Err(error);
    return entries;
}

engine::Result<std::vector<std::uint8_t>, std::string> build_map(const std::filesystem::path& dir) {
    auto legend_text = engine::reader::read_text_file(dir / "ground.json");
    if (!legend_text) return engine::Err(fmt::format("ground.json: {}", legend_text.error().reason()));
    auto legend = legend::Legend::parse(*legend_text);
    if (!legend) return engine::Err(fmt::format("ground.json: {}", legend.error()));

    // Every code the legend defines must have a place in the built table; others never reach a room.
    std::array<std::uint8_t, 256> ground_codes{};
    // Translates legend codes into built codes by name. If "a" is water and "g" is grass, their
    // legend codes are 0 and 1 and the array starts with 1, 0. Two characters may share a name and
    // then merge into one built code.
    for (std::size_t code = 0; code < legend->kinds().size(); ++code) {
        const auto built = built_ground_code(legend->kinds()[code].name);
        if (!built)
            return engine::Err(fmt::format("ground.json: Bodenart \"{}\" gibt es in der Weltkarte nicht",
                                           legend->kinds()[code].name));
        ground_codes[code] = *built;
    }

    auto entries = list_directory(dir / "rooms");
    if (!entries)
        return engine::Err(
            fmt::format("rooms: {} (os error {})", entries.error().message(), entries.error().value()));

    std::vector<std::uint8_t> table(dim::TABLE_BYTES, 0);
    std::vector<bool> seen(dim::ROOMS_X * dim::ROOMS_Y, false);
    // A stray entry in rooms/ fails the build instead of being skipped. Which of several bad files
    // gets reported depends on the listing order.
    for (const std::filesystem::path& entry : *entries) {
        const std::string name = entry.filename().string();
        if (entry.extension() != ".json")
            return engine::Err(fmt::format("rooms/{}: keine .json-Datei", name));
        auto number = room::room_number_from_file_stem(entry.stem().string());
        if (!number) return engine::Err(fmt::format("rooms/{}: {}", name, number.error()));
        auto text = engine::reader::read_text_file(entry);
        if (!text) return engine::Err(fmt::format("rooms/{}: {}", name, text.error().reason()));
        auto doc = room::RoomDoc::parse(*number, *text, *legend);
        if (!doc) return engine::Err(fmt::format("rooms/{}: {}", name, doc.error()));
        for (const auto& [tile, key] : doc->objects()) {
            if (!built_object_code(key))
                return engine::Err(
                    fmt::format("rooms/{}: Objekt \"{}\" gibt es in der Weltkarte nicht", name, key));
        }
        write_room(table, *number, ground_codes, *doc);
        // Four digits keep the number within 0 to 9999, inside `seen`, and leave each room just
        // one possible file name, so no room is written twice.
        seen[*number] = true;
    }
    // The room number 0 has no effect here: write_room takes the position from its index argument,
    // so one blank document fills every room without a file.
    const room::RoomDoc blank = room::RoomDoc::empty(0, *legend);
    for (std::size_t index = 0; index < seen.size(); ++index) {
        if (!seen[index]) write_room(table, static_cast<std::uint16_t>(index), ground_codes, blank);
    }
    return table;
}

}  // namespace zandrel_map_data::built

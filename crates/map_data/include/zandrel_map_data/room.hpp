// A room file: the editable source of one Overworld room (its 23 × 13 ground codes and the objects on its
// tiles by asset key), read with full checks and German error texts and written back in one layout.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/result.hpp"
#include "zandrel_map_data/legend.hpp"

namespace zandrel_map_data::room {

inline constexpr std::int32_t WIDTH = 23;
inline constexpr std::int32_t HEIGHT = 13;
inline constexpr std::size_t TILES = WIDTH * HEIGHT;

// A tile inside a room; ordered by y first, then x, which is the order objects are kept and written in.
struct LocalTile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const LocalTile&, const LocalTile&) = default;
    friend auto operator<=>(const LocalTile& a, const LocalTile& b) {
        return std::pair(a.y, a.x) <=> std::pair(b.y, b.x);
    }
};

class RoomDoc {
  public:
    // Every tile on the legend's default ground, no objects.
    static RoomDoc empty(std::uint16_t room, const legend::Legend& legend);
    // Reads a room file's content for the room number the file name gives; the first failed check
    // comes back as one German line.
    static engine::Result<RoomDoc, std::string> parse(std::uint16_t room, std::string_view text,
                                                      const legend::Legend& legend);
    // The file layout: two-space indents, ground rows from y = 12 down, objects by key and then by tile.
    // Every ground code must be one of `legend`'s (a programming error otherwise).
    std::string to_text(const legend::Legend& legend) const;

    std::uint16_t room() const { return room_; }

    // The tile accessors take 0 ≤ x < 23 and 0 ≤ y < 13; anything else stops the program. Neither the
    // code nor the key is checked against the legend or the key rule.
    std::uint8_t ground(std::int32_t x, std::int32_t y) const;
    void set_ground(std::int32_t x, std::int32_t y, std::uint8_t code);
    std::optional<std::string> object(std::int32_t x, std::int32_t y) const;
    void set_object(std::int32_t x, std::int32_t y, std::optional<std::string> key);

    // No object, and every tile on the legend's default ground.
    bool is_empty(const legend::Legend& legend) const;

    // Ground codes at x + 23 × y, the order of one room in the built world map.
    const std::array<std::uint8_t, TILES>& grounds() const { return ground_; }
    const std::map<LocalTile, std::string>& objects() const { return objects_; }

    friend bool operator==(const RoomDoc&, const RoomDoc&) = default;

  private:
    std::uint16_t room_ = 0;
    std::array<std::uint8_t, TILES> ground_{};
    std::map<LocalTile, std::string> objects_;
};

// "0042.json" for room 42; a number above 9999 keeps all its digits.
std::string room_file_name(std::uint16_t room);
// The room number of a file name's stem, which must be exactly four ASCII digits.
engine::Result<std::uint16_t, std::string> room_number_from_file_stem(std::string_view stem);
// Non-empty, and only A-Z, a-z, 0-9, "-" and "_".
bool valid_object_key(std::string_view key);
// "x,y" (each side trimmed, an optional sign, a signed 32-bit decimal) naming a tile of the room.
std::optional<LocalTile> parse_tile(std::string_view text);

}  // namespace zandrel_map_data::room

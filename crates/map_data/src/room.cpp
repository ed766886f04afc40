// Reading and writing room files: the checks run in a fixed order and the first failure is the answer,
// so an author always sees the same message for the same file.
#include "zandrel_map_data/room.hpp"

#include <fmt/format.h>
#include <vector>

#include "engine/core/fatal.hpp"
#include "engine/core/utf8.hpp"
#include "engine/reader/document.hpp"
#include "json_members.hpp"
#include "utf8.hpp"

namespace zandrel_map_data::room {

namespace {

using engine::reader::Kind;
using engine::reader::Node;

// Checks the bounds, then gives x + 23 × y: tile (22, 12) becomes 22 + 276 = 298, the last one.
// Without the check, (23, 0) would silently address the same element as (0, 1).
std::size_t index_of(std::int32_t x, std::int32_t y) {
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) {
        engine::fatal(fmt::format("tile {},{} is not in a room", x, y));
    }
    return static_cast<std::size_t>(x) + static_cast<std::size_t>(WIDTH) * static_cast<std::size_t>(y);
}

// A signed 32-bit decimal with an optional leading "+" or "-" and nothing else.
std::optional<std::int32_t> parse_i32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches a lone sign as well as an empty side of "x,y".
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The limit is one above INT32_MAX so that "-2147483648" still parses; the same digits
        // without the minus are refused once the sign has been applied. Returning inside the loop
        // also keeps a long run of digits from overflowing the 64-bit value.
        if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A JSON string literal of arbitrary bytes: the escapes JSON requires, everything else as it is.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are parts of multi-byte UTF-8 characters. Handing them to the escaper
        // one at a time would treat each byte as a character of its own.
        if (byte < 0x80) {
            detail::append_json_escaped(out, byte);
        } else {
            out += c;
        }
    }
    out += '"';
}

// The kind is tested before the value is read, so the text "42" does not pass for room 42.
bool is_expected_room(Node node, std::uint16_t room) {
    return node.kind() == Kind::Integer && node.as_integer() == room;
}

}  // namespace

RoomDoc RoomDoc::empty(std::uint16_t room, const legend::Legend& legend) {
    RoomDoc doc;
    doc.room_ = room;
    doc.ground_.fill(legend.default_code());
    return doc;
}

engine::Result<RoomDoc, std::string> RoomDoc::parse(std::uint16_t room, std::string_view text,
                                                    const legend::Legend& legend) {
    auto document = engine::reader::parse_json(text);
    if (!document) return engine::Err(document.error().to_string());
    const Node root = document->root();
    if (root.kind() != Kind::Object) return engine::Err(std::string("kein JSON-Objekt"));

    const detail::Members members = detail::members_of(root);
    // Unknown names are errors, so a misspelt "grounds" cannot silently leave the room on default
    // ground. Members come in byte order, so the lowest unknown name is the one reported, wherever
    // it stands in the file.
    for (const auto& [name, value] : members) {
        if (name != "room" && name != "ground" && name != "objects")
            return engine::Err(fmt::format("unbekanntes Feld \"{}\"", name));
    }
    const auto number = detail::member(members, "room");
    if (!number || !is_expected_room(*number, room))
        return engine::Err(fmt::format("\"room\" muss {} sein, wie der Dateiname", room));

    // Starting from the empty room makes "ground" and "objects" optional: without the first the
    // default ground stays, without the second the room has no objects.
    RoomDoc doc = empty(room, legend);

    if (const auto ground = detail::member(members, "ground")) {
        if (ground->kind() != Kind::Array) return engine::Err(std::string("\"ground\" ist keine Liste"));
        if (ground->size() != HEIGHT) return engine::Err(fmt::format("\"ground\" braucht {} Zeilen", HEIGHT));
        std::int32_t row = 0;
        for (const Node line : ground->children()) {
            if (line.kind() != Kind::String)
                return engine::Err(std::string("eine Zeile von \"ground\" ist kein Text"));
            const std::string_view chars = line.as_string();
            // The width is counted in code points, not bytes: a row of 23 characters in which one
            // is "ä" takes 24 bytes and still has the right length.
            std::vector<char32_t> decoded;
            for (std::size_t at = 0; at < chars.size();) {
                const auto d = engine::utf8::decode(chars, at);
                if (!d) break;  // the reader hands over valid UTF-8 only
                decoded.push_back(d->code_point);
                at += d->length;
            }
            if (decoded.size() != WIDTH)
                return engine::Err(fmt::format("\"ground\" Zeile {} braucht {} Zeichen", row, WIDTH));
            for (std::int32_t x = 0; x < WIDTH; ++x) {
                const auto code = legend.code_of(decoded[static_cast<std::size_t>(x)]);
                if (!code) {
                    std::string character;
                    engine::utf8::append(character, decoded[static_cast<std::size_t>(x)]);
                    return engine::Err(fmt::format("\"ground\" Zeile {}: \"{}\" steht nicht in ground.json",
                                                   row, character));
                }
                // The first line of the file is the highest y: row 0 fills y = 12, indices 276 to
                // 298, and row 12 fills y = 0. to_text writes its lines in the same order, so the
                // two must change together or a saved room would come back upside down.
                doc.ground_[index_of(x, HEIGHT - 1 - row)] = *code;
            }
            ++row;
        }
    }

    if (const auto objects = detail::member(members, "objects")) {
        if (objects->kind() != Kind::Object) return engine::Err(std::string("\"objects\" ist kein Objekt"));
        for (const auto& [key, tiles] : detail::members_of(*objects)) {
            if (!valid_object_key(key))
                return engine::Err(fmt::format("\"{}\" ist kein gültiger asset_key", key));
            if (tiles.kind() != Kind::Array) return engine::Err(fmt::format("\"{}\" ist keine Liste", key));
            for (const Node entry : tiles.children()) {
                if (entry.kind() != Kind::String)
                    return engine::Err(fmt::format("\"{}\": ein Eintrag ist kein \"x,y\"", key));
                const std::string_view written = entry.as_string();
                const auto tile = parse_tile(written);
                if (!tile)
                    return engine::Err(fmt::format("\"{}\": \"{}\" liegt nicht im Raum", key, written));
                // emplace leaves an occupied tile as it is and reports false. That covers two keys
                // on one tile and also one tile listed twice under the same key. "1,2" and "1,+2"
                // collide too, because the parsed position is compared and not the text.
                if (!doc.objects_.emplace(*tile, std::string(key)).second)
                    return engine::Err(fmt::format("\"{}\": auf {} steht schon ein Objekt", key, written));
            }
        }
    }
    return doc;
}

std::string RoomDoc::to_text(const legend::Legend& legend) const {
    std::string out;
    out.reserve(700);
    out += "{\n";
    out += fmt::format("  \"room\": {},\n", room_);
    out += "  \"ground\": [\n";
    for (std::int32_t y = HEIGHT - 1; y >= 0; --y) {
        out += "    \"";
        for (std::int32_t x = 0; x < WIDTH; ++x) {
            const std::uint8_t code = ground_[index_of(x, y)];
            const legend::GroundKind* kind = legend.kind(code);
            // set_ground accepts any code, so one the legend lacks can get this far. There is no
            // character to write for it, and the program stops instead of producing a file that
            // parse would refuse.
            if (kind == nullptr) {
                engine::fatal(fmt::format("ground code {} of room {} is not in the legend", unsigned{code},
                                          unsigned{room_}));
            }
            detail::append_json_escaped(out, kind->character);
        }
        // The line for y = 0 is the last one and takes no comma, since JSON allows none before the
        // closing bracket.
        out += y > 0 ? "\",\n" : "\"\n";
    }
    out += "  ],\n";
    if (objects_.empty()) {
        out += "  \"objects\": {}\n";
    } else {
        // Tiles per key keep the map's order: by y, then by x.
        std::map<std::string_view, std::vector<LocalTile>> by_key;
        // Turns tile-to-key into key-to-tiles, as the file groups them. The views point into the
        // strings of objects_, which stay unchanged during this call.
        for (const auto& [tile, key] : objects_) by_key[key].push_back(tile);
        out += "  \"objects\": {\n";
        std::size_t written = 0;
        for (const auto& [key, tiles] : by_key) {
            out += "    ";
            append_json_string(out, key);
            out += ": [";
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                if (i > 0) out += ", ";
                out += fmt::format("\"{},{}\"", tiles[i].x, tiles[i].y);
            }
            // `written` is counted up before the comparison, so with two keys the first gives 1 <
            // 2 and a comma, the second 2 < 2 and none.
            out += ++written < by_key.size() ? "],\n" : "]\n";
        }
        out += "  }\n";
    }
    out += "}\n";
    return out;
}

std::uint8_t RoomDoc::ground(std::int32_t x, std::int32_t y) const { return ground_[index_of(x, y)]; }

void RoomDoc::set_ground(std::int32_t x, std::int32_t y, std::uint8_t code) {
    ground_[index_of(x, y)] = code;
}

std::optional<std::string> RoomDoc::object(std::int32_t x, std::int32_t y) const {
    // Called only for its bounds check; without it a tile outside the room would look like one
    // without an object.
    index_of(x, y);
    const auto it = objects_.find(LocalTile{x, y});
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

void RoomDoc::set_object(std::int32_t x, std::int32_t y, std::optional<std::string> key) {
    // Again only the bounds check, needed because objects_ itself would store any position. An
    // absent key removes the object and does nothing on a tile that has none.
    index_of(x, y);
    if (key) {
        objects_.insert_or_assign(LocalTile{x, y}, std::move(*key));
    } else {
        objects_.erase(LocalTile{x, y});
    }
}

// Compares codes, not characters or names, so `legend` must be the one the room's codes came from.
// Ground set explicitly to the default counts as empty too.
bool RoomDoc::is_empty(const legend::Legend& legend) const {
    if (!objects_.empty()) return false;
    for (const std::uint8_t code : ground_) {
        if (code != legend.default_code()) return false;
    }
    return true;
}

std::string room_file_name(std::uint16_t room) { return fmt::format("{:04}.json", room); }

engine::Result<std::uint16_t, std::string> room_number_from_file_stem(std::string_view stem) {
    // Fixing the length refuses "42" and "00042", so each room has a single spelling, the one
    // room_file_name writes for numbers up to 9999.
    if (stem.size() != 4)
        return engine::Err(std::string("Dateiname ist keine vierstellige Raumnummer 0000 bis 9999"));
    std::uint16_t value = 0;
    for (const char c : stem) {
        if (c < '0' || c > '9')
            return engine::Err(std::string("Dateiname ist keine vierstellige Raumnummer 0000 bis 9999"));
        // Four digits reach at most 9999, which fits 16 bits, so the cast loses nothing. "0042"
        // runs through 0, 0, 4 and 42.
        value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
    }
    return value;
}

bool valid_object_key(std::string_view key) {
    if (key.empty()) return false;
    for (const char c : key) {
        // Plain ranges keep the rule independent of the locale, and the bytes of non-ASCII
        // characters fall outside them.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::optional<LocalTile> parse_tile(std::string_view text) {
    // Splits at the first comma, so "1,2,3" leaves "2,3" for y, which parse_i32 refuses. "22, +12"
    // gives (22, 12), the highest tile of a room, while "23,0" parses as numbers but fails the
    // range check below.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto x = parse_i32(engine::utf8::trim(text.substr(0, comma)));
    const auto y = parse_i32(engine::utf8::trim(text.substr(comma + 1)));
    if (!x || !y || *x < 0 || *x >= WIDTH || *y < 0 || *y >= HEIGHT) return std::nullopt;
    return LocalTile{*x, *y};
}

}  // namespace zandrel_map_data::room

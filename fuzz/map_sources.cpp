// Arbitrary bytes into the map source readers: the room file reader (for the standard legend and for a
// legend read from the same bytes), the ground legend and the tile texts. Nothing may crash, and a room
// that reads must write a text that reads back into the same room.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zandrel_map_data/legend.hpp"
#include "zandrel_map_data/room.hpp"
#include "zandrel_map_data/temp.hpp"

namespace {

using zandrel_map_data::legend::Legend;
using zandrel_map_data::room::RoomDoc;

void check_round_trip(const RoomDoc& doc, const Legend& legend) {
    const std::string text = doc.to_text(legend);
    const auto back = RoomDoc::parse(doc.room(), text, legend);
    if (!back || !(*back == doc)) {
        std::fprintf(stderr, "room text does not read back:\n%s\n", text.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const Legend standard = *Legend::parse(zandrel_map_data::temp::STANDARD_LEGEND);

    (void)zandrel_map_data::room::parse_tile(text);
    (void)zandrel_map_data::room::room_number_from_file_stem(text);
    // Room 42 as most seeds name it, and room 0 for the rest.
    for (const std::uint16_t room : {std::uint16_t{42}, std::uint16_t{0}}) {
        if (const auto doc = RoomDoc::parse(room, text, standard)) check_round_trip(*doc, standard);
    }
    if (const auto legend = Legend::parse(text)) {
        const RoomDoc empty = RoomDoc::empty(7, *legend);
        check_round_trip(empty, *legend);
        if (const auto doc = RoomDoc::parse(42, text, *legend)) check_round_trip(*doc, *legend);
    }
    return 0;
}

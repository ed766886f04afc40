// The Overworld view's shared state: which room and subworld the view follows, the framing step the player
// cycles, and the zoom the camera settled on. Input and frame statistics read these; the view writes them.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "zandrel_world_data/subworld.hpp"

namespace zandrel_client::subzandrel {

struct RoomCoord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const RoomCoord&, const RoomCoord&) = default;
};

// Written only on a real change, so its change mark means one.
struct ActiveView {
    std::optional<RoomCoord> room;  // only while the local character is in the Overworld
    RoomCoord reach;                // rooms drawn on each side of room
    std::optional<zandrel_world_data::subworld::SubworldId> subworld;  // none until a local character is seen
    friend bool operator==(const ActiveView&, const ActiveView&) = default;
};

// Cycles 0, 1, 2: how many tiles around the character the Overworld view shows.
struct ViewStep {
    std::uint64_t value = 0;
    friend bool operator==(const ViewStep&, const ViewStep&) = default;
};

struct ViewZoom {
    float pixels_per_tile = std::numeric_limits<float>::infinity();  // until the view is first framed
    bool trees_far = false;
    bool flat_detail = false;
    friend bool operator==(const ViewZoom&, const ViewZoom&) = default;
};

}  // namespace zandrel_client::subzandrel

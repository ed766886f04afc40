// The per-entity triangle count the frame counter sums: a leaf, so that whatever draws can mark its entities
// without depending on the frame statistics.
#pragma once

#include <cstdint>

namespace zandrel_client::frame_stats {

// The triangles of the mesh its entity draws; summed over the entities shown in a view.
struct DrawnTriangles {
    std::uint32_t count = 0;
    friend bool operator==(const DrawnTriangles&, const DrawnTriangles&) = default;
};

}  // namespace zandrel_client::frame_stats

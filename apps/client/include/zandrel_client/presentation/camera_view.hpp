// How much of the world the game view shows, in tiles; fixed at start-up.
#pragma once

#include <cstdint>

namespace zandrel_client::presentation {

// Resource.
struct CameraView {
    std::uint32_t width = 21;
    std::uint32_t height = 13;
    friend bool operator==(const CameraView&, const CameraView&) = default;
};

}  // namespace zandrel_client::presentation

// The view-extent arithmetic of the camera and vision radii.
#include "zandrel_world_data/jump.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.hpp"

namespace zandrel_world_data::jump {

namespace {

// Rooms reached on one axis by a view of 2r + 1 tiles centred on the middle of a room of `size` tiles.
std::int32_t rooms_on_axis(std::uint16_t radius, std::int32_t size) {
    const float w = size >= 2 ? static_cast<float>(size) : 1.0f;
    // Formed in 32 bits: a radius of 32768 or more must not wrap around to a tiny view.
    const float n = static_cast<float>(2u * static_cast<std::uint32_t>(radius) + 1u);
    const float q = std::ceil((w * 0.5f + n * 0.5f) / w);
    const auto rooms = engine::saturating_cast<std::int32_t>(static_cast<double>(q));
    return rooms >= 2 ? rooms : 1;
}

}  // namespace

std::pair<std::int32_t, std::int32_t> CameraRadius::rooms_reached(std::int32_t room_width,
                                                                  std::int32_t room_height) const {
    return {rooms_on_axis(x, room_width), rooms_on_axis(y, room_height)};
}

CameraRadius CameraRadius::grown_to_y(std::uint16_t target_y) const {
    if (target_y <= y) return *this;
    const std::uint32_t product = static_cast<std::uint32_t>(x) * target_y;
    const std::uint32_t divisor = std::max<std::uint32_t>(y, 1);
    const std::uint32_t width = product / divisor + (product % divisor != 0 ? 1 : 0);
    // Beyond 16 bits the width is held at the largest radius instead of wrapping to a narrow view.
    return CameraRadius{static_cast<std::uint16_t>(std::min<std::uint32_t>(width, UINT16_MAX)), target_y};
}

VisionRadius VisionRadius::covering(const CameraRadius& camera, std::int32_t room_width,
                                    std::int32_t room_height) const {
    const auto [rooms_x, rooms_y] = camera.rooms_reached(room_width, room_height);
    // Only a radius of 65535 with one-tile rooms reaches 65536 rooms; it is held at the largest u16.
    const auto reach_x = static_cast<std::uint16_t>(std::min<std::int32_t>(rooms_x, UINT16_MAX));
    const auto reach_y = static_cast<std::uint16_t>(std::min<std::int32_t>(rooms_y, UINT16_MAX));
    return VisionRadius{std::max(x, reach_x), std::max(y, reach_y)};
}

}  // namespace zandrel_world_data::jump

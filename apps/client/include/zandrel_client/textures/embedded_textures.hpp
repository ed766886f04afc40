// The PNG files of the textures built into the program: the paper and the six ground textures.
#pragma once

#include <cstdint>
#include <span>

namespace zandrel_client::textures {

// 1254 × 1254 RGB.
std::span<const std::uint8_t> white_paper_png();
// 800 × 800 RGBA each, repeating every five tiles.
std::span<const std::uint8_t> ground_dirt_png();
std::span<const std::uint8_t> ground_grass_png();
std::span<const std::uint8_t> ground_grass_data_png();
std::span<const std::uint8_t> ground_wash_png();
std::span<const std::uint8_t> ground_understory_png();
std::span<const std::uint8_t> ground_understory_data_png();

}  // namespace zandrel_client::textures

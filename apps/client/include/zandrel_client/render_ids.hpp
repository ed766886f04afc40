// Every render layer, camera order and built-in asset id of the client in one place, so that no two
// features pick the same number and a reader sees at once who draws where and in which order.
#pragma once

#include <cstdint>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"

namespace zandrel_client {

// Render layers. The presentation camera shows the Overworld layer alone while the local character is in
// the Overworld and the default layer alone elsewhere; the ground camera draws only the ground-pass layer.
inline constexpr unsigned kDefaultLayer = 0;     // selection screen, characters, arenas, paper Ankhs
inline constexpr unsigned kOverworldLayer = 1;   // rooms, icons, HUD meshes, the ground overlay and grid
inline constexpr unsigned kGroundPassLayer = 6;  // the Overworld ground surfaces, drawn offscreen

// Camera orders: a lower order draws first. The ground pass fills its image before the presentation camera
// draws the overlay that shows it.
inline constexpr std::int32_t kGroundCameraOrder = -1;
inline constexpr std::int32_t kPresentationCameraOrder = 0;

// Assets built into the program, each under a fixed 128-bit id (high and low half) that is unique per asset
// type. The paper's id is the UUID 7f3c2a1e-5b94-4d6a-9c08-e1b2d4a6f3c7.
inline const engine::AssetHandle<engine::Image> kPaperTexture =
    engine::AssetHandle<engine::Image>::fixed(0x7f3c2a1e5b944d6aull, 0x9c08e1b2d4a6f3c7ull);
inline const engine::AssetHandle<engine::Shader> kProjectionDepthShader =
    engine::AssetHandle<engine::Shader>::fixed(0x7a616e6470726f6aull, 0x6465707468000001ull);
inline const engine::AssetHandle<engine::Shader> kGroundShader =
    engine::AssetHandle<engine::Shader>::fixed(0x67726f756e64ull, 0x01ull);
inline const engine::AssetHandle<engine::Shader> kGroundGridShader =
    engine::AssetHandle<engine::Shader>::fixed(0x67726f756e64ull, 0x02ull);
// The ground textures: the ground's high half, the low half 0x100 plus the texture's index.
inline engine::AssetHandle<engine::Image> ground_texture_handle(std::uint64_t index) {
    return engine::AssetHandle<engine::Image>::fixed(0x67726f756e64ull, 0x100ull + index);
}

}  // namespace zandrel_client

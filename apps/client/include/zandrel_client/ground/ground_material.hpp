// The ground's material: a green wash under grass and understory blades that lean in the wind, optionally
// mixed with dirt and crossed by a tile grid, drawn by the ground shader from six repeating textures.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/ecs/fwd.hpp"
#include "engine/render/render_plugin.hpp"
#include "zandrel_client/materials/material_bridge.hpp"
#include "zandrel_client/render_ids.hpp"

namespace zandrel_client::ground {

using materials::add_material2d;
using materials::Material2d;

// The shader's block GroundLook (std140, 64 bytes), four vectors in this order.
struct GroundUniform {
    glm::vec4 grid{0.0f};    // opacity, line width in pixels, dirt share, 0
    glm::vec4 wind{0.0f};    // east, north (unit), lean, sway
    glm::vec4 motion{0.0f};  // phase in [0, 2π), radians per tile along the wind, period in seconds, 0
    glm::vec4 tiles{0.0f};   // metres per tile, world x and y of a tile corner, caller's value
    friend bool operator==(const GroundUniform&, const GroundUniform&) = default;
};

inline constexpr std::size_t kGroundUniformBytes = 64;
std::array<std::uint8_t, kGroundUniformBytes> uniform_bytes(const GroundUniform& look);

// The built-in shader (kGroundShader, render_ids.hpp) and textures, the same for every ground material.
enum class GroundTexture : std::uint8_t { Dirt, Grass, GrassData, Wash, Understory, UnderstoryData };
inline constexpr std::size_t kGroundTextureCount = 6;
engine::AssetHandle<engine::Image> ground_texture(GroundTexture texture);
// The sampler names in the shader, in the order of GroundTexture.
inline constexpr std::array<const char*, kGroundTextureCount> kGroundSamplers{
    "dirt_texture", "grass_texture",      "data_texture",
    "wash_texture", "understory_texture", "understory_data_texture"};

struct GroundMaterial {
    GroundUniform look;
    engine::AssetHandle<engine::Image> dirt_texture = ground_texture(GroundTexture::Dirt);
    engine::AssetHandle<engine::Image> grass_texture = ground_texture(GroundTexture::Grass);
    engine::AssetHandle<engine::Image> data_texture = ground_texture(GroundTexture::GrassData);
    engine::AssetHandle<engine::Image> wash_texture = ground_texture(GroundTexture::Wash);
    engine::AssetHandle<engine::Image> understory_texture = ground_texture(GroundTexture::Understory);
    engine::AssetHandle<engine::Image> understory_data_texture =
        ground_texture(GroundTexture::UnderstoryData);

    engine::CustomMaterial to_custom() const;
};

// The shader form one draw needs, from the lean and how many texels a pixel covers there: "" keeps the
// wind's search (up close with a lean, or where the footprint is unknown); "GROUND_STILL" reads each layer at
// its place; "GROUND_STILL_BLURRED" also leaves the data textures unread (2 texels per pixel or more). A
// still form is chosen only where every pixel of the draw gives the same colour as with the search.
inline constexpr std::string_view kGroundStill = "GROUND_STILL";
inline constexpr std::string_view kGroundStillBlurred = "GROUND_STILL_BLURRED";
std::string_view ground_variant(float lean, const engine::DrawFootprint& footprint);

// What the ground entities of one place share: their material, kept alive by this handle.
struct GroundMaterials {
    engine::AssetHandle<GroundMaterial> ground;

    // A material from the embedded design's ground look laid out on the given tiles vector.
    static GroundMaterials with_tiles(engine::AssetStore<GroundMaterial>& store, glm::vec4 tiles);
    // The Overworld's: one metre per tile, a corner at the origin, and no grid of its own (the ground pass
    // draws it at full resolution).
    static GroundMaterials create(engine::AssetStore<GroundMaterial>& store);
    static GroundMaterials arena(engine::AssetStore<GroundMaterial>& store, float corner_x, float corner_y,
                                 float metres_per_tile);
};

// On every Overworld ground entity, so that the ground pass can move them to its own layer.
struct GroundSurface {
    friend bool operator==(const GroundSurface&, const GroundSurface&) = default;
};

// Advances every ground material's sway phase from the virtual clock, so all of them sway in step.
void sway_grass(engine::Res<engine::Time> time, engine::ResMut<engine::AssetStore<GroundMaterial>> materials);
// The phase for a clock reading and a period (below 0.1 s or NaN counts as 0.1 s).
float sway_phase(double elapsed_seconds, float period_seconds);

// The decoded texture with its full mip chain, repeating, filtered linearly; stops the program when the
// embedded bytes are not a PNG.
engine::Image ground_image(std::span<const std::uint8_t> png, bool srgb);

// Registers the shader, the material, the six textures and the wind.
struct GroundPlugin {
    void build(engine::App& app) const;
};

}  // namespace zandrel_client::ground

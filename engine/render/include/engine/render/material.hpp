// What is drawn and how: meshes with a colour or custom material, sprites, shaders. Handles in components
// point into the asset stores; a draw whose mesh, material or texture is missing is skipped that frame.
#pragma once

#include "engine/render/assets.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/image.hpp"
#include "engine/render/mesh.hpp"

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Auto blends when the colour's alpha is below 1; Blend blends whatever the alpha.
enum class AlphaMode : std::uint8_t { Auto, Opaque, Blend };

// GLSL source of one shader; a single source may serve both stages (the stage is defined as VERTEX or
// FRAGMENT). `#import name` pulls in a chunk of the ShaderChunks resource.
struct Shader {
    std::string name;
    std::string source;
};

// colour × texture × vertex colour.
struct ColourMaterial {
    Colour colour;
    AlphaMode alpha_mode = AlphaMode::Auto;
    glm::mat3 uv_transform{1.0f};
    std::optional<AssetHandle<Image>> texture;

    bool blends() const {
        return alpha_mode == AlphaMode::Blend || (alpha_mode == AlphaMode::Auto && colour.a < 1.0f);
    }
    static ColourMaterial of(Colour c) { return {c, AlphaMode::Auto, glm::mat3(1.0f), std::nullopt}; }
};

// One sampler uniform of a custom material: the texture bound to it (none: 1 × 1 opaque white).
struct MaterialTexture {
    std::string uniform;
    std::optional<AssetHandle<Image>> image;
};

// How one draw of a mesh lies on its target, for materials whose cheaper shader forms give the same
// picture only at some sizes on screen. The cameras are orthographic, so the steps hold over the whole draw.
struct DrawFootprint {
    bool uvs = false;
    // The UV steps below are known: the mesh's UVs follow its positions linearly (Mesh::uv_per_local).
    bool uv_linear = false;
    // The UV's change per pixel step along the target's x and along its y (the sign is GL's to choose).
    glm::vec2 uv_dx{0.0f};
    glm::vec2 uv_dy{0.0f};
};

// A material with its own shaders, std140 uniform block and textures.
struct CustomMaterial {
    AssetHandle<Shader> vertex_shader;
    AssetHandle<Shader> fragment_shader;
    AlphaMode alpha_mode = AlphaMode::Opaque;  // Auto counts as Opaque here
    // World units added to the draw's z for depth and for sorting.
    float depth_bias = 0.0f;
    // The uniform block the bytes fill (std140); no block when the bytes are empty.
    std::string block_name = "Material";
    std::vector<std::uint8_t> uniform_bytes;
    std::vector<MaterialTexture> textures;
    // Extra `#define`s for both stages.
    std::vector<std::string> defines;
    // One more `#define` chosen for each draw from its footprint (empty: none); unset, no choice is made.
    std::function<std::string_view(const DrawFootprint&)> draw_variant;

    bool blends() const { return alpha_mode == AlphaMode::Blend; }
};

struct Mesh2d {
    AssetHandle<Mesh> mesh;
};
struct ColourMaterial2d {
    AssetHandle<ColourMaterial> material;
};
struct CustomMaterial2d {
    AssetHandle<CustomMaterial> material;
};

// A textured (or white) rectangle, always drawn blended.
struct Sprite {
    std::optional<AssetHandle<Image>> image;
    Colour colour;
    // World units; none: the image's size in texels (1 × 1 without an image).
    std::optional<glm::vec2> custom_size;
    // Centred on the entity, else its bottom-left corner lies there.
    bool centred = true;
};

}  // namespace engine

// What is drawn and how: meshes with a colour or custom material, sprites, shaders. Handles in components
// point into the asset stores; a draw whose mesh, material or texture is missing is skipped that frame.
#pragma once

#include "engine/render/assets.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/image.hpp"
#include "engine/render/mesh.hpp"

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include <optional>
#include <string>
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

// The material of projected objects (characters, the hammer): one colour, an optional texture and a vertex
// stage that orders the parts of an object by their authored layers instead of their own z.
#pragma once

#include "engine/ecs/app.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "zandrel_client/materials/material_bridge.hpp"
#include "zandrel_client/render_ids.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace zandrel_client::projection {

// The std140 block the shader reads: 64 bytes, fields at 0, 16, 24, 32, 36, 40, 44, 48, 52, 56, then four
// bytes of zeros.
struct ProjectionDepthUniform {
    glm::vec4 color{1.0f};
    glm::vec2 deformation_offset{0.0f};
    glm::vec2 deformation_pivot{0.0f};
    float deformation_extent = 1.0f;
    float authored_layer = 0.0f;
    float presentation_layer = 0.0f;
    float projection_depth_meters = 0.0f;  // travels with the block; the shader does not read it
    float geometric_depth_scale = 0.0f;
    float geometric_depth_bias = 0.0f;
    float padding = 0.0f;

    static constexpr std::size_t kSize = 64;
    std::array<std::uint8_t, kSize> bytes() const;
    friend bool operator==(const ProjectionDepthUniform&, const ProjectionDepthUniform&) = default;
};

// The block's values with the texture after them.
struct ProjectionDepthMaterial : ProjectionDepthUniform {
    // Owned: replacing it drops this material's hold on the previous image.
    std::optional<engine::AssetHandle<engine::Image>> texture;

    // Linear colour (an sRGB constant converts when the engine::Colour is made); deformation off, extent 1,
    // no geometric depth.
    static ProjectionDepthMaterial from_color(engine::Colour color, float authored_layer,
                                              float presentation_layer, float projection_depth_meters);
    ProjectionDepthMaterial with_texture(engine::AssetHandle<engine::Image> image) &&;
    ProjectionDepthMaterial with_texture(engine::AssetHandle<engine::Image> image) const&;

    // What the renderer draws: the shared shader, opaque, no depth bias, the block and the texture.
    engine::CustomMaterial to_custom() const;
    friend bool operator==(const ProjectionDepthMaterial&, const ProjectionDepthMaterial&) = default;
};

// Points an entity's mesh at a projection-depth material; the plugin gives the entity the renderer's own
// material component that follows it.
using ProjectionDepthMaterial2d = materials::Material2d<ProjectionDepthMaterial>;

// One shader for both stages of every projection-depth material: kProjectionDepthShader (render_ids.hpp).
inline constexpr const char* kProjectionDepthBlock = "ProjectionDepth";
inline constexpr const char* kProjectionDepthTexture = "projection_texture";

// The vertex stage as the shader computes it, for a vertex already in world space: bent toward the
// offset by its distance from the pivot, its z replaced by the layered depth.
glm::vec3 projection_depth_vertex(const ProjectionDepthUniform& u, glm::vec3 world);

// Stores the shader, the material store and the system that keeps the renderer's copies current.
struct ProjectionDepthPresentationPlugin {
    void build(engine::App& app) const;
};

}  // namespace zandrel_client::projection

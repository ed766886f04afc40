// The projection-depth material: its block bytes, the reference vertex stage, and the plugin that keeps a
// renderer material in step with every projection-depth material.
#include "zandrel_client/projection/projection_depth.hpp"

#include "engine/core/fatal.hpp"
#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "zandrel_embedded/projection_depth_shader.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace zandrel_client::projection {

// The order of this list is the byte layout of the block: colour at 0, offset at 16, pivot at 24,
// extent at 32, then one float every 4 bytes. Moving an entry shifts what the shader reads, so
// change both together.
std::array<std::uint8_t, ProjectionDepthUniform::kSize> ProjectionDepthUniform::bytes() const {
    const float fields[16] = {color.r,
                              color.g,
                              color.b,
                              color.a,
                              deformation_offset.x,
                              deformation_offset.y,
                              deformation_pivot.x,
                              deformation_pivot.y,
                              deformation_extent,
                              authored_layer,
                              presentation_layer,
                              projection_depth_meters,
                              geometric_depth_scale,
                              geometric_depth_bias,
                              padding,
                              0.0f};
    // Stops the build when the list and the declared size drift apart, which would otherwise make
    // the copy below read or write too far.
    static_assert(sizeof fields == kSize);
    std::array<std::uint8_t, kSize> out{};
    std::memcpy(out.data(), fields, kSize);
    return out;
}

// Sets only the colour, the two layers and the projection depth. The deformation, the geometric
// scale and bias, and the texture keep their default values.
ProjectionDepthMaterial ProjectionDepthMaterial::from_color(engine::Colour color, float authored_layer,
                                                            float presentation_layer,
                                                            float projection_depth_meters) {
    ProjectionDepthMaterial m;
    m.color = {color.r, color.g, color.b, color.a};
    m.authored_layer = authored_layer;
    m.presentation_layer = presentation_layer;
    m.projection_depth_meters = projection_depth_meters;
    return m;
}

// Chosen for temporaries, such as the result of from_color, and moves the material on instead of
// copying it.
ProjectionDepthMaterial ProjectionDepthMaterial::with_texture(engine::AssetHandle<engine::Image> image) && {
    texture = std::move(image);
    return std::move(*this);
}

// Copies first and then calls the overload above on that temporary, so the material it is called
// on keeps its own texture.
ProjectionDepthMaterial ProjectionDepthMaterial::with_texture(
    engine::AssetHandle<engine::Image> image) const& {
    return ProjectionDepthMaterial(*this).with_texture(std::move(image));
}

// Both stages use the same shader handle, the one the plugin fills in build. The uniform bytes are
// a snapshot, so a later change to the material shows only after another conversion.
engine::CustomMaterial ProjectionDepthMaterial::to_custom() const {
    engine::CustomMaterial m;
    m.vertex_shader = kProjectionDepthShader;
    m.fragment_shader = kProjectionDepthShader;
    m.alpha_mode = engine::AlphaMode::Opaque;
    m.depth_bias = 0.0f;
    m.block_name = kProjectionDepthBlock;
    const auto block = bytes();
    m.uniform_bytes.assign(block.begin(), block.end());
    m.textures = {engine::MaterialTexture{kProjectionDepthTexture, texture}};
    return m;
}

glm::vec3 projection_depth_vertex(const ProjectionDepthUniform& u, glm::vec3 world) {
    const float d = glm::distance(glm::vec2(world), u.deformation_pivot);
    // The lower bound keeps a zero extent from dividing by zero, and the clamp gives points beyond
    // the extent the full offset and no more.
    const float w = std::clamp(d / std::max(u.deformation_extent, 0.0001f), 0.0f, 1.0f);
    world.x += u.deformation_offset.x * w;
    world.y += u.deformation_offset.y * w;
    const float g = world.z - u.presentation_layer;
    world.z = u.presentation_layer + u.authored_layer + g * u.geometric_depth_scale + u.geometric_depth_bias;
    return world;
}

void ProjectionDepthPresentationPlugin::build(engine::App& app) const {
    auto* shaders = app.world().resource<engine::AssetStore<engine::Shader>>();
    // Each converted material refers to this one shader handle, so neither a missing store nor a
    // refused insert can be passed over. The null test must come first, as the insert goes through
    // the pointer.
    if (shaders == nullptr ||
        !shaders->insert(
            kProjectionDepthShader,
            engine::Shader{"projection_depth", std::string(zandrel_embedded::projection_depth_shader())})) {
        engine::fatal("zandrel_client::presentation", "the projection-depth shader cannot be stored");
    }
    materials::add_material2d<ProjectionDepthMaterial>(app);
}

}  // namespace zandrel_client::projection

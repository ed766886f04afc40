// The projection-depth material: its block bytes, the reference vertex stage, and the plugin that keeps a
// renderer material in step with every projection-depth material.
#include "zandrel_client/projection/projection_depth.hpp"

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "zandrel_embedded/projection_depth_shader.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace zandrel_client::projection {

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
    static_assert(sizeof fields == kSize);
    std::array<std::uint8_t, kSize> out{};
    std::memcpy(out.data(), fields, kSize);
    return out;
}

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

ProjectionDepthMaterial ProjectionDepthMaterial::with_texture(engine::AssetHandle<engine::Image> image) && {
    texture = std::move(image);
    return std::move(*this);
}

ProjectionDepthMaterial ProjectionDepthMaterial::with_texture(
    engine::AssetHandle<engine::Image> image) const& {
    return ProjectionDepthMaterial(*this).with_texture(std::move(image));
}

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
    const float w = std::clamp(d / std::max(u.deformation_extent, 0.0001f), 0.0f, 1.0f);
    world.x += u.deformation_offset.x * w;
    world.y += u.deformation_offset.y * w;
    const float g = world.z - u.presentation_layer;
    world.z = u.presentation_layer + u.authored_layer + g * u.geometric_depth_scale + u.geometric_depth_bias;
    return world;
}

namespace {

// The renderer material that stands for one projection-depth material, and the version it was made from.
struct Prepared {
    engine::AssetHandle<engine::CustomMaterial> custom;
    std::uint64_t version = 0;
    std::uint64_t seen = 0;
};
struct PreparedProjectionMaterials {
    std::map<engine::AssetId, Prepared> by_material;
    std::uint64_t pass = 0;
};

// Runs after every system that may change a material this frame, so the draw sees this frame's values.
void prepare_projection_depth_materials(engine::Res<engine::AssetStore<ProjectionDepthMaterial>> materials,
                                        engine::ResMut<engine::AssetStore<engine::CustomMaterial>> customs,
                                        engine::ResMut<PreparedProjectionMaterials> prepared,
                                        engine::Query<engine::Entity, const ProjectionDepthMaterial2d&,
                                                      engine::Option<const engine::CustomMaterial2d&>>
                                            drawn,
                                        engine::Commands commands) {
    const std::uint64_t pass = ++prepared->pass;
    materials->for_each([&](const engine::AssetId& id, const ProjectionDepthMaterial& material) {
        Prepared& p = prepared->by_material[id];
        p.seen = pass;
        const std::uint64_t version = materials->version(id);
        if (p.custom.is_null()) {
            p.custom = customs->add(material.to_custom());
        } else if (p.version != version) {
            customs->insert(p.custom, material.to_custom());
        }
        p.version = version;
    });
    // A material gone from its store lets go of its renderer copy (and with it of its texture).
    std::erase_if(prepared->by_material, [&](const auto& entry) { return entry.second.seen != pass; });

    for (auto [entity, wanted, current] : drawn) {
        const auto it = prepared->by_material.find(wanted.material.id());
        if (it == prepared->by_material.end()) {
            // The material's content is gone: stop drawing the copy it left behind.
            if (current != nullptr) commands.remove<engine::CustomMaterial2d>(entity);
            continue;
        }
        if (current != nullptr && current->material == it->second.custom) continue;
        commands.insert(entity, engine::CustomMaterial2d{it->second.custom});
    }
}

}  // namespace

void ProjectionDepthPresentationPlugin::build(engine::App& app) const {
    auto* shaders = app.world().resource<engine::AssetStore<engine::Shader>>();
    if (shaders == nullptr ||
        !shaders->insert(
            kProjectionDepthShader,
            engine::Shader{"projection_depth", std::string(zandrel_embedded::projection_depth_shader())})) {
        engine::log::error("zandrel_client::presentation", "the projection-depth shader cannot be stored");
        std::abort();
    }
    engine::add_asset<ProjectionDepthMaterial>(app);
    app.init_resource<PreparedProjectionMaterials>();
    app.add_systems(engine::Last, engine::system<prepare_projection_depth_materials>());
}

}  // namespace zandrel_client::projection

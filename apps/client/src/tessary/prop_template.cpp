// Building prop templates and spawning their instances.
#include "zandrel_client/tessary/prop_template.hpp"

#include <fmt/format.h>

#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/tessary/component_transform.hpp"
#include "zandrel_client/tessary/flat_parts.hpp"
#include "zandrel_client/tessary/mesh.hpp"
#include "zandrel_content/colors.hpp"

namespace zandrel_client::tessary {

// Flattens a manifest into a list of meshes with depths, then spawns that list as often as needed.
// Creation bakes component transforms and the asset pivot into the points and stops at the first
// error; spawning only makes one entity per part and reuses the mesh handles. Fill colours are
// stored in the vertices, so fills can share one material and contours another.
engine::Result<PropTemplate, TessaryAssetError> PropTemplate::create(
    const zandrel_content::manifest::RuntimeManifest& manifest, engine::AssetStore<engine::Mesh>& meshes) {
    const ComponentNumbers numbers = component_numbers(manifest.components);
    PropTemplate prop;
    // Adds a fill, a contour, both or neither, depending on what the component has; having neither
    // is not an error here.
    const auto add_parts = [&](const RuntimeComponent& c, const ComponentTransform& transform, float base,
                               glm::vec4 colour) -> engine::Result<void, TessaryAssetError> {
        const auto gather =
            [&](std::span<const glm::vec2> vertices,
                std::span<const std::uint32_t> indices) -> engine::Result<AssetPart, TessaryAssetError> {
            AssetPart part;
            auto added = append_repeated_mesh(part.points, part.indices, vertices, indices, transform,
                                              c.local_pivot, manifest.asset_pivot, {0.0f, 0.0f});
            if (!added) return engine::Err(std::move(added).error());
            return part;
        };
        if (c.mesh) {
            auto part = gather(c.mesh->vertices, c.mesh->indices);
            if (!part) return engine::Err(std::move(part).error());
            engine::Mesh mesh = mesh_from_parts(part->points, part->indices);
            // One colour per vertex, so the array must match the positions in length.
            mesh.colours.assign(mesh.positions.size(), colour);
            prop.parts.push_back({meshes.add(std::move(mesh)), base, false});
        }
        if (c.contour_stroke_mesh && c.contour_stroke_mesh->has_outline) {
            auto part = gather(c.contour_stroke_mesh->vertices, c.contour_stroke_mesh->indices);
            if (!part) return engine::Err(std::move(part).error());
            // The contour lies a tenth of a layer above its fill: 0.021 over 0.02 for z index 2.
            // The flag picks the contour material when spawning.
            prop.parts.push_back(
                {meshes.add(mesh_from_parts(part->points, part->indices)), base + 0.001f, true});
        }
        return {};
    };
    for (const RuntimeComponent& c : manifest.components) {
        const ComponentTransform world = component_world_transform(c, manifest.components);
        const auto number = numbers.find(c.component_id);
        // A component without a number takes the colour for number 0.
        const glm::vec4 colour = linear_colour(zandrel_content::colors::component_rgb(
            manifest.asset_key, number != numbers.end() ? number->second : 0));
        if (auto added = add_parts(c, world, static_cast<float>(c.z_index) * 0.01f, colour); !added)
            return engine::Err(std::move(added).error());
        for (const RuntimeComponent& source : c.source_components) {
            // The sum is widened to 64 bits so that extreme indices cannot overflow. Indices 3 and
            // -1 give layer 2, a depth of 0.02.
            const float base = static_cast<float>(std::int64_t{c.z_index} + source.z_index) * 0.01f;
            // The source's own transform is chained onto its component's world transform, and it
            // keeps that component's colour.
            if (auto added =
                    add_parts(source, world.then(local_transform(source.local_transform)), base, colour);
                !added)
                return engine::Err(std::move(added).error());
        }
    }
    // Rejecting an empty template here means that a successful one has at least one part to spawn.
    if (prop.parts.empty())
        return engine::Err(
            TessaryAssetError(fmt::format("prop '{}' has nothing to draw", manifest.asset_key)));
    return prop;
}

void PropTemplate::spawn(engine::Commands& commands, engine::Entity parent,
                         const engine::AssetHandle<engine::ColourMaterial>& fill_material,
                         const engine::AssetHandle<engine::ColourMaterial>& contour_material) const {
    for (const Part& part : parts) {
        // Only z is set, since x and y were already placed in the mesh points; the parent
        // positions the instance as a whole.
        const engine::Entity e =
            commands
                .spawn(engine::Mesh2d{part.mesh},
                       engine::ColourMaterial2d{part.contour ? contour_material : fill_material},
                       engine::Transform::from_xyz(0.0f, 0.0f, part.depth), engine::Visibility::Inherited)
                .id();
        commands.set_parent(e, parent);
    }
}

}  // namespace zandrel_client::tessary

// Gathering a manifest's meshes into flat point lists.
#include "zandrel_client/tessary/flat_parts.hpp"

#include <fmt/format.h>

#include "engine/render/colour.hpp"
#include "zandrel_client/tessary/mesh.hpp"

namespace zandrel_client::tessary {
namespace {

// Borrows the component's arrays without copying, so it must not outlive the manifest.
struct MeshView {
    std::span<const glm::vec2> vertices;
    std::span<const std::uint32_t> indices;
};

// A stroke mesh marked as having no outline counts as absent, just as when the character visual is
// drawn.
std::optional<MeshView> mesh_of(const RuntimeComponent& component, PartKind kind) {
    if (kind == PartKind::Fill) {
        if (!component.mesh) return std::nullopt;
        return MeshView{component.mesh->vertices, component.mesh->indices};
    }
    if (!component.contour_stroke_mesh || !component.contour_stroke_mesh->has_outline) return std::nullopt;
    return MeshView{component.contour_stroke_mesh->vertices, component.contour_stroke_mesh->indices};
}

}  // namespace

// Dividing by 255.0f keeps the fraction, so 51 becomes 0.2 and not 0.
glm::vec4 linear_colour(zandrel_content::colors::Rgb rgb) {
    const engine::Colour c = engine::Colour::srgb(rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f);
    return {c.r, c.g, c.b, c.a};
}

// Adds one placed copy of a mesh to lists that may already hold others. On an index overflow the
// points and some indices have already been added, so a caller should drop both lists on error.
engine::Result<void, TessaryAssetError> append_repeated_mesh(
    std::vector<glm::vec2>& points, std::vector<std::uint32_t>& indices, std::span<const glm::vec2> vertices,
    std::span<const std::uint32_t> authored_indices, const ComponentTransform& transform,
    std::optional<glm::vec2> local_pivot, glm::vec2 asset_pivot, glm::vec2 offset) {
    // Guards the narrowing cast below, which would otherwise wrap and point the new triangles at
    // older vertices.
    if (points.size() > UINT32_MAX)
        return engine::Err(TessaryAssetError("repeated terrain mesh exceeds u32 indexing"));
    const auto base = static_cast<std::uint32_t>(points.size());
    const glm::vec2 pivot = local_pivot.value_or(glm::vec2{0.0f, 0.0f});
    points.reserve(points.size() + vertices.size());
    for (const glm::vec2 v : vertices) {
        // The local pivot comes off before scaling and turning, the asset pivot after. With v (3,
        // 2), pivot (1, 1), scale 2, no rotation, translation (10, 0), asset pivot (4, 0) and no
        // offset, the point goes from (2, 1) to (4, 2) to (10, 2).
        const glm::vec2 p = v - pivot;
        const glm::vec3 turned =
            transform.rotation * glm::vec3(p.x * transform.scale.x, p.y * transform.scale.y, 0.0f);
        points.emplace_back(transform.translation.x + turned.x - asset_pivot.x + offset.x,
                            transform.translation.y + turned.y - asset_pivot.y + offset.y);
    }
    indices.reserve(indices.size() + authored_indices.size());
    for (const std::uint32_t i : authored_indices) {
        // Authored indices count from this mesh's own first vertex, so base moves them past the
        // points already there. Unsigned addition wraps on overflow, which shows as a sum below
        // base: 4294967290 + 10 gives 4.
        const std::uint32_t j = base + i;
        if (j < base) return engine::Err(TessaryAssetError("repeated terrain index overflow"));
        indices.push_back(j);
    }
    return {};
}

// Merges the meshes of one kind, from components and their nested components, into a single list
// relative to the asset pivot. They follow manifest order, not z_index.
engine::Result<AssetPart, TessaryAssetError> flat_asset_parts(const RuntimeManifest& manifest,
                                                              PartKind kind) {
    AssetPart part;
    const auto add = [&](const RuntimeComponent& c, const ComponentTransform& t) {
        const auto mesh = mesh_of(c, kind);
        // A component without this kind of mesh is skipped as a success; the check after the loop
        // decides whether the manifest as a whole is empty.
        if (!mesh) return engine::Result<void, TessaryAssetError>{};
        return append_repeated_mesh(part.points, part.indices, mesh->vertices, mesh->indices, t,
                                    c.local_pivot, manifest.asset_pivot, {0.0f, 0.0f});
    };
    for (const RuntimeComponent& c : manifest.components) {
        const ComponentTransform world = component_world_transform(c, manifest.components);
        // Stops at the first failure, and the partly filled part is discarded with it.
        if (auto added = add(c, world); !added) return engine::Err(std::move(added).error());
        for (const RuntimeComponent& source : c.source_components)
            if (auto added = add(source, world.then(local_transform(source.local_transform))); !added)
                return engine::Err(std::move(added).error());
    }
    // An asset that would draw nothing is an error, worded differently for fills and contours.
    if (part.points.empty() || part.indices.empty())
        return engine::Err(TessaryAssetError(
            kind == PartKind::Fill
                ? fmt::format("terrain asset '{}' has no visible fill mesh", manifest.asset_key)
                : fmt::format("asset '{}' is drawn with no contour", manifest.asset_key)));
    return part;
}

// Scales a copy, so the caller can reuse the same points at another scale; the indices are
// unaffected by scaling.
engine::Mesh repeated_parts(std::span<const glm::vec2> points, std::span<const std::uint32_t> indices,
                            float scale) {
    std::vector<glm::vec2> scaled;
    scaled.reserve(points.size());
    for (const glm::vec2 p : points) scaled.push_back(p * scale);
    return mesh_from_parts(scaled, indices);
}

}  // namespace zandrel_client::tessary

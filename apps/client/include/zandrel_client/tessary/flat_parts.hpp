// A manifest's meshes gathered flat into one point list in asset space (relative to the asset pivot),
// for icons, repeated terrain and prop templates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/result.hpp"
#include "engine/render/mesh.hpp"
#include "zandrel_client/tessary/component_transform.hpp"
#include "zandrel_client/tessary/error.hpp"
#include "zandrel_content/colors.hpp"

namespace zandrel_client::tessary {

using zandrel_content::manifest::RuntimeManifest;

// A content colour (sRGB bytes) as the linear colour stored in vertices.
glm::vec4 linear_colour(zandrel_content::colors::Rgb rgb);

// Points and triangle indices into them.
struct AssetPart {
    std::vector<glm::vec2> points;
    std::vector<std::uint32_t> indices;
    friend bool operator==(const AssetPart&, const AssetPart&) = default;
};

enum class PartKind { Fill, Contour };

// Appends one authored mesh placed by `transform` (local pivot off first, asset pivot off after, then
// `offset`). Fails before appending when the list can no longer be indexed in 32 bits, and after its
// points when an index wraps.
engine::Result<void, TessaryAssetError> append_repeated_mesh(
    std::vector<glm::vec2>& points, std::vector<std::uint32_t>& indices, std::span<const glm::vec2> vertices,
    std::span<const std::uint32_t> authored_indices, const ComponentTransform& transform,
    std::optional<glm::vec2> local_pivot, glm::vec2 asset_pivot, glm::vec2 offset);

// Every fill mesh (or every outlined contour) of the components, source components included.
engine::Result<AssetPart, TessaryAssetError> flat_asset_parts(const RuntimeManifest& manifest, PartKind kind);

// The part scaled about the origin, as a mesh.
engine::Mesh repeated_parts(std::span<const glm::vec2> points, std::span<const std::uint32_t> indices,
                            float scale);

}  // namespace zandrel_client::tessary

// The Overworld's flat icons: every filled component of an asset as one solid patch, the asset centred
// and scaled into 0.86 of a tile, and many icons and rectangles merged into one vertex-coloured mesh.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/result.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "zandrel_client/tessary/asset_library.hpp"
#include "zandrel_client/tessary/error.hpp"
#include "zandrel_client/tessary/flat_parts.hpp"
#include "zandrel_content/colors.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace zandrel_client::subzandrel {

using tessary::TessaryAssetError;
using zandrel_content::manifest::RuntimeContent;
using zandrel_content::manifest::RuntimeManifest;

// The larger side of every icon's bounding box, in tiles.
inline constexpr float kIconExtent = 0.86f;

using tessary::linear_colour;

// Icon space: centred on the origin; colours are linear, one per position.
struct ObjectIcon {
    std::vector<glm::vec2> positions;
    std::vector<glm::vec4> colors;
    std::vector<std::uint32_t> indices;

    // The components with a fill, in layer order, each in its shade of `name`.
    static engine::Result<ObjectIcon, TessaryAssetError> from_manifest(const RuntimeManifest& manifest,
                                                                       std::string_view name);
    friend bool operator==(const ObjectIcon&, const ObjectIcon&) = default;
};

// Fill and outline of an asset placed alike: the fill's box centred and scaled into kIconExtent.
struct IconGeometry {
    tessary::AssetPart fill;
    std::optional<tessary::AssetPart> contour;

    static engine::Result<IconGeometry, TessaryAssetError> from_manifest(const RuntimeManifest& manifest);
    friend bool operator==(const IconGeometry&, const IconGeometry&) = default;
};

// Merges icons and rectangles so that many objects cost one draw.
struct ObjectMeshBuilder {
    std::vector<glm::vec2> positions;
    std::vector<glm::vec4> colors;
    std::vector<std::uint32_t> indices;

    void push_rectangle(float x, float y, float width, float height, zandrel_content::colors::Rgb colour);
    // Index offsets add with 32-bit wrap-around.
    void push_icon(const ObjectIcon& icon, float x, float y);
    // Positions, paper coordinates, indices and the vertex colours; the builder stays as it is.
    engine::Mesh build() const;
};

// The icon of a prop, else of a terrain asset; none for an unknown key, and none (logged at debug)
// for an asset without drawable area, which the caller draws as a square.
std::optional<ObjectIcon> object_icon(const RuntimeContent& content, std::string_view asset_key);

// The tile icon of a prop (the Ankh's); none for an unknown key, and none (logged as an error) for a
// prop without drawable area.
std::optional<IconGeometry> prop_icon(const tessary::CharacterAssetLibrary& library,
                                      std::string_view asset_key);

// One entity on the Overworld layer at depth z, drawn in its vertex colours; the caller parents it.
std::vector<engine::Entity> spawn_object_icon(engine::Commands& commands, const ObjectIcon& icon, float z,
                                              engine::AssetStore<engine::Mesh>& meshes,
                                              engine::AssetStore<engine::ColourMaterial>& materials);

}  // namespace zandrel_client::subzandrel

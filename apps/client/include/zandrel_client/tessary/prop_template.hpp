// A prop drawn many times with one set of meshes: built once from its manifest, then spawned as child
// entities of any number of placed entities, each part at its own small depth offset.
#pragma once

#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "zandrel_client/tessary/error.hpp"
#include "zandrel_content/manifest.hpp"

namespace zandrel_client::tessary {

struct PropTemplate {
    struct Part {
        engine::AssetHandle<engine::Mesh> mesh;
        float depth = 0.0f;    // 0.01 per layer, outlines 0.001 above their fill
        bool contour = false;  // fills carry their shade as vertex colours; contours take the material's
    };
    // By component in manifest order: fill, contour, then those of its source components.
    std::vector<Part> parts;

    // "prop '{key}' has nothing to draw" when no component has a fill or an outlined contour.
    static engine::Result<PropTemplate, TessaryAssetError> create(
        const zandrel_content::manifest::RuntimeManifest& manifest, engine::AssetStore<engine::Mesh>& meshes);

    // One child of `parent` per part, on the default layer, sharing the template's meshes.
    void spawn(engine::Commands& commands, engine::Entity parent,
               const engine::AssetHandle<engine::ColourMaterial>& fill_material,
               const engine::AssetHandle<engine::ColourMaterial>& contour_material) const;
};

}  // namespace zandrel_client::tessary

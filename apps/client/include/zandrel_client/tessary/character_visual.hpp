// A character drawn as a tree of entities built from its manifest: one entity per component with its
// local transform, and under each its fill, outline and, for eyes, a pupil; the Hammerer also gets its
// hammer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/result.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/tessary/asset_library.hpp"

namespace zandrel_client::tessary {

using zandrel_content::manifest::AuthoredFacing;

// On the entity the visual was built under.
struct CharacterVisual {
    std::vector<engine::Entity> outlines;  // every outline mesh entity, in creation order
    engine::Entity orientation;            // carries CharacterVisualOrientation
    glm::vec2 body_pivot{0.0f};
    AuthoredFacing authored_facing = AuthoredFacing::neutral;
};

struct CharacterVisualOrientation {};

// The body pivot on a character entity; the camera follows translation plus this.
struct BodyPivot {
    glm::vec2 value{0.0f};
    friend bool operator==(const BodyPivot&, const BodyPivot&) = default;
};

// The fill and outline meshes of the characters drawn from one mesh store, by character and part. Nothing
// changes them once built (only pupils are cut again per character), so every visual of a character can draw
// the same ones while any of them lives; materials stay each visual's own.
struct SharedCharacterMeshes {
    std::map<std::pair<std::string, std::uint64_t>, engine::WeakAssetHandle<engine::Mesh>, std::less<>>
        meshes;
};

// The stores the visual adds its meshes and materials to (at once; entities come by commands). With shared
// meshes, fills and outlines already built for the character are drawn again instead of copied.
struct VisualStores {
    engine::AssetStore<engine::Mesh>& meshes;
    engine::AssetStore<engine::ColourMaterial>& colour_materials;
    engine::AssetStore<projection::ProjectionDepthMaterial>& projection_materials;
    SharedCharacterMeshes* shared = nullptr;
};

inline constexpr const char* kLogTarget = "zandrel_client::tessary";

// Builds the visual of `id` under `root`. An unknown character creates nothing; a hammer error is
// returned after everything else is built.
engine::Result<void, TessaryAssetError> spawn_character_visual(engine::Commands& commands,
                                                               engine::Entity root, VisualStores stores,
                                                               const CharacterAssetLibrary& library,
                                                               const CharacterId& id);

}  // namespace zandrel_client::tessary

// The hammer the Hammerer carries: held at the weapon socket by its primary grip, drawn as flat faces at
// rest and as depth slabs while it swings, with projection-depth materials the pose rewrites each frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/result.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/transform.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/tessary/error.hpp"
#include "zandrel_content/manifest.hpp"

namespace zandrel_client::tessary {

using zandrel_content::manifest::RuntimeAttachmentFrame;
using zandrel_content::manifest::RuntimeComponent;
using zandrel_content::manifest::RuntimeManifest;

// Component on the hammer root entity.
struct HammerVisual {
    engine::Transform rest_transform;  // at the socket, z the resting layer
    glm::vec2 attack_point{0.0f};      // in the grip frame: primary grip at the origin, its turn undone
    glm::vec2 secondary_grip{0.0f};
    glm::vec2 character_pivot{0.0f};
    engine::Entity owner;
    std::vector<engine::AssetHandle<projection::ProjectionDepthMaterial>> materials;
    std::vector<engine::Entity> resting_parts;    // faces and outlines
    std::vector<engine::Entity> attacking_parts;  // depth slabs
    float resting_layer = 0.0f;                   // behind the character
    float attacking_layer = 0.0f;                 // in front of it
};

// The one frame with `role`: "{key} is missing attachment frame {role}" or "{key} has duplicate
// attachment frame {role}".
engine::Result<const RuntimeAttachmentFrame*, TessaryAssetError> attachment_frame(
    const RuntimeManifest& manifest, std::string_view role);

// One layer step below the character's lowest layer, counting the hammer's highest, and one above its
// highest counting the hammer's lowest; nested layers add to their component's, saturating in 32 bits.
float resting_attached_weapon_layer(std::span<const RuntimeComponent> character,
                                    std::span<const RuntimeComponent> weapon);
float attacking_attached_weapon_layer(std::span<const RuntimeComponent> character,
                                      std::span<const RuntimeComponent> weapon);

// (rest transform at the socket, grip transform that moves the primary grip to the origin unturned).
std::pair<engine::Transform, engine::Transform> hammer_attachment_transforms(
    const RuntimeAttachmentFrame& socket, const RuntimeAttachmentFrame& grip, float resting_layer);

// A fill extruded to thickness max(depth, 0): front at -h, back at +h with reversed winding, and a side
// quad on every edge that only one triangle uses.
engine::Mesh depth_slab(std::span<const glm::vec2> vertices, std::span<const std::uint32_t> indices,
                        float depth);

struct HammerStores {
    engine::AssetStore<engine::Mesh>& meshes;
    engine::AssetStore<projection::ProjectionDepthMaterial>& materials;
};

// Builds the hammer under the pivot entity of `owner`'s visual. Nothing is created when a frame lookup
// fails; that error is returned.
engine::Result<void, TessaryAssetError> spawn_hammer_visual(engine::Commands& commands, engine::Entity owner,
                                                            engine::Entity pivot,
                                                            const RuntimeManifest& character,
                                                            const RuntimeManifest& hammer,
                                                            HammerStores stores);

}  // namespace zandrel_client::tessary

// The Overworld's ground drawn offscreen at a reduced scale by a second camera, shown in the main picture by
// a sprite over the visible area, with the tile grid drawn over it at the screen's own resolution.
#pragma once

#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/process.hpp"
#include "engine/ecs/fwd.hpp"
#include "engine/render/render_plugin.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_client/subzandrel/view.hpp"

namespace zandrel_client::ground_pass {

// Resource: the image the ground camera draws into and the render scale, read once at start.
struct GroundPass {
    engine::AssetHandle<engine::Image> image;
    glm::uvec2 size{1u, 1u};
    float scale = 0.67f;
};

struct GroundCamera {
    friend bool operator==(const GroundCamera&, const GroundCamera&) = default;
};
// The overlay sprite and the grid quad.
struct GroundOverlay {
    friend bool operator==(const GroundOverlay&, const GroundOverlay&) = default;
};

// The tile grid over the Overworld ground: opacity and line width in pixels (std140, 16 bytes).
struct GroundGridMaterial {
    glm::vec4 grid{0.0f};
    engine::CustomMaterial to_custom() const;
};

// A render target of that size: sRGB, sampled linearly and clamped at the edges.
engine::Image pass_image(glm::uvec2 size);
// The image size for a viewport: each side scaled, rounded up, at least 1, saturated to 32 bits.
glm::uvec2 target_size(glm::uvec2 viewport, float scale);

void spawn_parts(engine::Commands commands, engine::Res<GroundPass> pass,
                 engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                 engine::ResMut<engine::AssetStore<GroundGridMaterial>> grids);

// The three roles stay apart: the presentation camera is neither a ground camera nor an overlay.
using PresentationCameras =
    engine::Query<const engine::RenderCamera&, const engine::Transform&, const engine::OrthoProjection&,
                  engine::With<presentation::PresentationCamera>, engine::Without<GroundCamera>,
                  engine::Without<GroundOverlay>>;
using GroundCameras =
    engine::Query<engine::Mut<engine::RenderCamera>, engine::Mut<engine::Transform>,
                  engine::Mut<engine::OrthoProjection>, engine::With<GroundCamera>,
                  engine::Without<presentation::PresentationCamera>, engine::Without<GroundOverlay>>;
using GroundOverlays =
    engine::Query<engine::Mut<engine::Transform>, engine::Mut<engine::Visibility>,
                  engine::Option<engine::Mut<engine::Sprite>>, engine::With<GroundOverlay>,
                  engine::Without<GroundCamera>, engine::Without<presentation::PresentationCamera>>;
using GroundSurfaces = engine::Query<engine::Entity, engine::Option<const engine::LayerMask&>,
                                     engine::With<ground::GroundSurface>>;

// Switches the pass with the Overworld view and keeps the ground camera, the image and the overlays on the
// presentation camera's view.
void update_ground_pass(engine::OptionRes<subzandrel::ActiveView> view, engine::ResMut<GroundPass> pass,
                        engine::ResMut<engine::AssetStore<engine::Image>> images,
                        PresentationCameras presentation_cameras, GroundCameras ground_cameras,
                        GroundOverlays overlays, GroundSurfaces surfaces, engine::Commands commands);

// Registers the grid, the pass image and the two systems; the scale comes from render_scale(env).
struct GroundPassPlugin {
    engine::EnvLookup env = engine::process_env;
    void build(engine::App& app) const;
};

}  // namespace zandrel_client::ground_pass

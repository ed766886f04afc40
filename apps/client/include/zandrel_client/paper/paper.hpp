// The paper texture that tints every filled shape and outline, its fixed handle, the mip-chain builder the
// ground textures share, and the four material constructors that combine a colour with the paper.
#pragma once

#include "engine/ecs/app.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/render_ids.hpp"

namespace zandrel_client::paper {

// Everyone names the paper through kPaperTexture (render_ids.hpp); it is filled when PaperPlugin is built.

inline engine::Colour fill_white() { return engine::Colour::white(); }
inline engine::Colour contour_blue() { return engine::Colour::srgb(0.16f, 0.5f, 0.9f, 1.0f); }

// Repeating in u and v, linear everywhere, every mip level.
engine::ImageSampler paper_sampler();

// Appends every smaller level down to 1 × 1, each texel the floor of the plain average of its (up to) four
// source texels, alpha alike. An image without data, or whose data is not width × height × 4 bytes, comes
// back as it was.
engine::Image with_mip_chain(engine::Image image);

// Stock colour materials over the paper, blended even at alpha 1.
engine::ColourMaterial fill_material();
engine::ColourMaterial contour_material();

// Projection-depth materials over the paper.
projection::ProjectionDepthMaterial projection_fill(float authored_layer, float presentation_layer,
                                                    float projection_depth_meters);
projection::ProjectionDepthMaterial projection_contour(float authored_layer, float presentation_layer,
                                                       float projection_depth_meters);

// Decodes the built-in paper and stores it under kPaperTexture; a paper that does not decode ends the
// program.
struct PaperPlugin {
    void build(engine::App& app) const;
};

}  // namespace zandrel_client::paper

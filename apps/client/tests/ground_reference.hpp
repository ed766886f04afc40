// The ground and grid shaders' fragment stages step by step on the CPU, for comparing drawn pixels and for
// checking the shaders' rules where a picture cannot show them (which textures a pixel reads).
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <glm/glm.hpp>

#include "zandrel_client/ground/ground_material.hpp"

namespace ground_reference {

using zandrel_client::ground::GroundTexture;
using zandrel_client::ground::GroundUniform;

// What one fragment receives; the derivatives are per screen pixel.
struct Fragment {
    // Without colours, ground_fragment assumes full grass and no understory.
    std::optional<glm::vec4> colour;  // the vertex colour, when the mesh has colours
    std::optional<glm::vec2> uv;      // when the mesh has UVs
    glm::vec2 uv_dx{0.0f};
    glm::vec2 uv_dy{0.0f};
    glm::vec2 world{0.0f};
    // Tiles per screen pixel on each axis; grid_line divides by it to measure in pixels.
    glm::vec2 place_width{0.0f};  // fwidth of the place in tiles
};

// A texel (linear RGBA as the sampler returns it) of a texture at a UV.
using Texels = std::function<glm::vec4(GroundTexture, glm::vec2)>;

// Rises from 0 at a to 1 at b with flat ends, for example smoothstep(6, 16, 11) = 0.5. a and b
// must differ, since their difference is a divisor.
inline float smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// How far the wind shifts a blade at relative height t, in UV units. The shift grows with t², so
// the root stays put and the middle moves a quarter as far as the tip. Dividing by 5 turns tiles
// into UVs, and y is negated because v runs against world y.
inline glm::vec2 blown_uv(const GroundUniform& look, float t, glm::vec2 place, float height, float strength) {
    const float gust =
        1.0f + look.wind.w * std::sin(look.motion.x - glm::dot(place, glm::vec2(look.wind)) * look.motion.y);
    const float tiles = height * t * t * look.wind.z * gust;
    return glm::vec2(look.wind.x, -look.wind.y) * tiles * strength / 5.0f;
}

struct Found {
    glm::vec4 colour{0.0f};
    glm::vec4 data{0.0f};
};

// Finds which bent blade covers a fragment. It tries five heights, steps back by the shift each
// would have, and keeps the texel whose stored height fits the tried one best.
inline Found blade_search(const GroundUniform& look, const Texels& texels, GroundTexture colour_tex,
                          GroundTexture data_tex, glm::vec2 uv, glm::vec2 place, float height,
                          float strength) {
    float best_weight = 0.0f;
    float best_t = 0.0f;
    glm::vec2 best_source = uv;
    glm::vec4 best_data{0.0f};
    for (int i = 0; i < 5; ++i) {
        const float tried = static_cast<float>(i) * 0.25f;
        const glm::vec2 source = uv - blown_uv(look, tried, place, height, strength);
        const glm::vec4 texel = texels(data_tex, source);
        const float t = texel.g / std::max(texel.a, 0.001f);
        // The match fades out over 0.2, more than half the step of 0.25, so no height falls
        // between two tries: 0.375 still gets a weight of 0.375 from either neighbour.
        const float weight = texel.a * std::clamp(1.0f - std::abs(t - tried) / 0.2f, 0.0f, 1.0f);
        if (weight > best_weight) {
            best_weight = weight;
            best_t = t;
            best_source = source;
            best_data = texel;
        }
    }
    // A second look with the height actually found. It counts only if it hits a blade of nearly
    // the same height; otherwise the best try stands.
    const glm::vec2 refined = uv - blown_uv(look, best_t, place, height, strength);
    const glm::vec4 texel = texels(data_tex, refined);
    const float t = texel.g / std::max(texel.a, 0.001f);
    const bool fits = texel.a > 0.0f && std::abs(t - best_t) < 0.12f;
    // Nothing matched, so the fragment stays transparent and the colour texture is not read.
    if (best_weight == 0.0f) return {};
    return {texels(colour_tex, fits ? refined : best_source), fits ? texel : best_data};
}

// The grid's coverage of a fragment (0 … 1) before the opacity, the same in both shaders.
inline float grid_line(float line_pixels, glm::vec2 place, glm::vec2 place_width) {
    const glm::vec2 per_pixel = glm::max(place_width, glm::vec2(0.00001f));
    // Distance in pixels to the nearest whole number on each axis, where the tile edges lie.
    const glm::vec2 to_edge = glm::abs(glm::fract(place + 0.5f) - 0.5f) / per_pixel;
    // For a 3 pixel line this is 2 minus the distance: full up to 1 pixel away, gone at 2.
    const float line = std::clamp(line_pixels * 0.5f + 0.5f - std::min(to_edge.x, to_edge.y), 0.0f, 1.0f);
    const float tile_pixels = 1.0f / std::max(per_pixel.x, per_pixel.y);
    // Lines vanish when a tile is 6 pixels or smaller and are full from 16.
    return line * smoothstep(6.0f, 16.0f, tile_pixels);
}

// The ground's linear output colour.
inline glm::vec3 ground_fragment(const GroundUniform& look, const Fragment& f, const Texels& texels) {
    const float d = f.colour ? std::clamp(f.colour->r, 0.0f, 1.0f) : 1.0f;
    const float u = f.colour ? std::clamp(f.colour->g, 0.0f, 1.0f) : 0.0f;
    const glm::vec2 uv = f.uv.value_or(glm::vec2(0.0f));
    const glm::vec2 place = (f.world - glm::vec2(look.tiles.y, look.tiles.z)) / look.tiles.x;

    const glm::vec3 wash = glm::vec3(texels(GroundTexture::Wash, uv));
    const float texel_count = glm::length(glm::abs(f.uv_dx) + glm::abs(f.uv_dy)) * 800.0f;
    const float blurred = std::clamp(texel_count - 1.0f, 0.0f, 1.0f);
    const float windy = 1.0f - smoothstep(3.0f, 6.0f, texel_count);
    // At 6 texels per pixel the wind's strength has already faded to 0, so dropping the search
    // there causes no visible jump.
    const bool wind_on = texel_count < 6.0f && look.wind.z > 0.0f;

    const auto layer = [&](float density, GroundTexture colour_tex, GroundTexture data_tex, float height) {
        // Written as a negation so that NaN counts as absent too. An absent layer reads no
        // textures.
        if (!(density > 0.0f)) return Found{};
        if (wind_on) return blade_search(look, texels, colour_tex, data_tex, uv, place, height, windy);
        return Found{texels(colour_tex, uv), texels(data_tex, uv)};
    };
    const Found grass = layer(d, GroundTexture::Grass, GroundTexture::GrassData, 0.18f);
    const float rank = grass.data.r / std::max(grass.data.a, 0.001f);
    // A blade shows where its rank is below keep. At d = 0.5 keep is about 0.43, so ranks up to
    // 0.37 show fully and those above 0.43 not at all. The factor 1.06 lets rank 1 show fully at d
    // = 1.
    const float keep = std::pow(d, 1.3f) * 1.06f;
    const float sharp = std::clamp((keep - rank) / 0.06f, 0.0f, 1.0f);
    // When a pixel spans two or more texels, single ranks are lost, so the blades' average share
    // replaces the sharp cut.
    const float shown = glm::mix(sharp, std::clamp(keep, 0.0f, 1.0f), blurred);
    const float blade = grass.colour.a * shown;

    const Found under = layer(u, GroundTexture::Understory, GroundTexture::UnderstoryData, 0.375f);
    const float under_rank = under.data.r / std::max(under.data.a, 0.001f);
    const float under_keep = u * 1.06f;
    const float under_sharp = std::clamp((under_keep - under_rank) / 0.06f, 0.0f, 1.0f);
    const float under_shown = glm::mix(under_sharp, std::clamp(under_keep, 0.0f, 1.0f), blurred);
    const float cover = under.colour.a * under_shown;

    const glm::vec3 tone =
        glm::mix(glm::vec3(grass.colour), glm::vec3(0.381f, 0.708f, 0.125f), 0.8f * (1.0f - d));
    const float washed = smoothstep(0.4f, 1.0f, d);
    glm::vec3 base = wash;
    // The dirt texture is read only when its share is above 0. It shows fully up to a density of
    // 0.4 and is gone at 1.
    if (look.grid.z > 0.0f) {
        const glm::vec3 dirt = glm::vec3(texels(GroundTexture::Dirt, uv));
        base = glm::mix(wash, glm::mix(dirt, wash, washed), look.grid.z);
    }
    // Grass goes over the base and the understory over both; the grid is mixed in last, on top.
    const glm::vec3 ground = glm::mix(glm::mix(base, tone, blade), glm::vec3(under.colour), cover);
    const float g = grid_line(look.grid.y, place, f.place_width);
    return glm::mix(ground, glm::vec3(0.02f, 0.05f, 0.015f), look.grid.x * g);
}

}  // namespace ground_reference

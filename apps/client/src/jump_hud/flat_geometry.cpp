// Rectangles, frames and flat coloured mesh entities: the building blocks of every Overworld HUD, and the
// tile and room centres they are placed on.
#include <cmath>
#include <limits>

#include "engine/ecs/ecs.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/jump_hud/jump_hud.hpp"
#include "zandrel_client/render_ids.hpp"
#include "zandrel_client/tessary/mesh.hpp"

namespace zandrel_client::jump_hud {

// Builds flat shapes as position and index lists, turns finished lists into spawned mesh entities,
// and computes where tiles and rooms lie in the world. Rectangles are appended to lists the caller
// owns, so a frame or a whole highlight can end up as one mesh and one entity. Cell arithmetic
// stays in 64 bits until a result is known to fit a coordinate.
void push_rect(std::vector<glm::vec2>& positions, std::vector<std::uint32_t>& indices, glm::vec2 centre,
               glm::vec2 half, float angle) {
    // Read before the corners go in, since the indices count from the vertices already present:
    // with 4 in the list, the triangles become 4, 5, 6 and 4, 6, 7.
    const auto b = static_cast<std::uint32_t>(positions.size());
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (const glm::vec2 corner : {glm::vec2{-half.x, -half.y}, glm::vec2{half.x, -half.y},
                                   glm::vec2{half.x, half.y}, glm::vec2{-half.x, half.y}}) {
        positions.push_back(centre + glm::vec2{corner.x * c - corner.y * s, corner.x * s + corner.y * c});
    }
    indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

FlatGeometry frame_geometry(float width, float height, float size) {
    FlatGeometry g;
    // The size scales only the strokes and ticks, while width and height fix the outer edge: size
    // 1 gives bars 0.07 thick, size 8 gives 0.56.
    const float t = 0.07f * size;
    const auto rect = [&g](glm::vec2 centre, glm::vec2 half) {
        push_rect(g.positions, g.indices, centre, half, 0.0f);
    };
    const glm::vec2 across{width / 2.0f, t / 2.0f};
    const glm::vec2 upright{t / 2.0f, height / 2.0f};
    rect({0.0f, height / 2.0f - t / 2.0f}, across);
    rect({0.0f, t / 2.0f - height / 2.0f}, across);
    rect({width / 2.0f - t / 2.0f, 0.0f}, upright);
    rect({t / 2.0f - width / 2.0f, 0.0f}, upright);
    const float tick_half_width = 0.03f * size;
    const float tick_half_length = 0.06f * size;
    // Places the ticks flush against the inner edge of the bar: for a 1 by 1 frame of size 1 the
    // centre is 0.5 - 0.07 - 0.06 = 0.37, so a tick runs from 0.31 to 0.43.
    const float from_top = height / 2.0f - t - tick_half_length;
    const float from_side = width / 2.0f - t - tick_half_length;
    for (int k = -2; k <= 2; ++k) {
        const float v = static_cast<float>(k) * 0.17f * size;
        rect({v, from_top}, {tick_half_width, tick_half_length});
        rect({v, -from_top}, {tick_half_width, tick_half_length});
        rect({from_side, v}, {tick_half_length, tick_half_width});
        rect({-from_side, v}, {tick_half_length, tick_half_width});
    }
    return g;
}

engine::Entity flat(engine::Commands& commands, engine::AssetStore<engine::Mesh>& meshes,
                    engine::AssetStore<engine::ColourMaterial>& materials, FlatGeometry geometry,
                    engine::Colour colour, float z) {
    engine::ColourMaterial material = engine::ColourMaterial::of(colour);
    material.alpha_mode = colour.a < 1.0f ? engine::AlphaMode::Blend : engine::AlphaMode::Opaque;
    return commands
        .spawn(engine::Mesh2d{meshes.add(tessary::flat_world_mesh(geometry.positions, geometry.indices))},
               engine::ColourMaterial2d{materials.add(std::move(material))},
               engine::Transform::from_xyz(0.0f, 0.0f, z), engine::LayerMask::of({kOverworldLayer}))
        .id();
}

glm::vec2 tile_centre(std::int64_t x, std::int64_t y) {
    // Added in double and narrowed last, so the half is not lost to an early rounding of a large
    // index.
    return {static_cast<float>(static_cast<double>(x) + 100.5),
            static_cast<float>(static_cast<double>(y) + 100.5)};
}

glm::vec2 room_centre(std::int64_t x, std::int64_t y) {
    // A room is 23 by 13 tiles, so its middle tile is 11 across and 6 up: room (0, 0) lands on
    // 111.5 and 106.5, the same point as tile_centre(11, 6).
    return {static_cast<float>(23.0 * static_cast<double>(x) + 111.5),
            static_cast<float>(13.0 * static_cast<double>(y) + 106.5)};
}

std::optional<TileCoord> offset_cell(TileCoord cell, std::int64_t dx, std::int64_t dy) {
    // Widened before adding, so a cell at the 32-bit limit moved by 1 gives nullopt instead of
    // wrapping to the far side.
    const std::int64_t x = std::int64_t{cell.x} + dx;
    const std::int64_t y = std::int64_t{cell.y} + dy;
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    if (x < lo || x > hi || y < lo || y > hi) return std::nullopt;
    return TileCoord{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

}  // namespace zandrel_client::jump_hud

// The ground mesh of one room: a grid of vertices at tile centres and edges whose colours carry the smoothed
// grass and understory densities that the ground material turns into blades.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/ecs/fwd.hpp"
#include "engine/render/render_plugin.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_subzandrel/map.hpp"

namespace zandrel_client::ground {

using zandrel_subzandrel::map::GrassStage;

// Tiles beyond the room on each side that the smoothing looks at, and the patch's width.
inline constexpr std::int32_t kGroundMargin = 8;
inline constexpr std::int32_t kPatchWidth = 23 + 2 * kGroundMargin;
// The ground textures repeat every this many tiles.
inline constexpr std::int32_t kTexturePeriodTiles = 5;

// Everything a room's ground mesh is built from, so equal keys share one mesh.
struct GroundKey {
    std::vector<GrassStage> stages;  // 39 per row, the southern row first, west to east
    std::array<std::int32_t, 2> phase{0, 0};
    friend bool operator==(const GroundKey&, const GroundKey&) = default;

    // The key of an Overworld room from the world map.
    static GroundKey of_room(std::int32_t room_x, std::int32_t room_y);
};

struct GroundKeyHash {
    std::size_t operator()(const GroundKey& key) const;
};

struct GroundMeshes {
    engine::AssetHandle<engine::Mesh> mesh;
    std::uint32_t triangles = 0;
};

// On every entity the room visuals spawn for a room.
struct RenderedRoom {
    friend bool operator==(const RenderedRoom&, const RenderedRoom&) = default;
};

// The room's offset within the texture period, so the textures continue across rooms.
std::array<std::int32_t, 2> phase_of(std::int32_t room_x, std::int32_t room_y);

float density_of(GrassStage stage);
// Binomial blur of width 7 over a grid 39 wide, clamped at the edges.
std::vector<float> blur(std::span<const float> values);

struct TileDensities {
    std::vector<float> grass;
    std::vector<float> understory;
};
TileDensities tile_densities(std::span<const GrassStage> stages);

// A vertex position along one room axis and the two tiles (room-relative, −1 … n) it averages.
struct AxisNode {
    float position = 0.0f;
    std::array<std::int32_t, 2> tiles{0, 0};
    std::array<float, 2> weights{0.0f, 0.0f};
};
std::vector<AxisNode> axis_nodes(std::int32_t length);

struct DensityNodes {
    std::vector<float> xs;
    std::vector<float> ys;
    std::vector<float> grass;       // y nodes outer, x nodes inner
    std::vector<float> understory;  // likewise
};
DensityNodes density_nodes(std::span<const AxisNode> x_nodes, std::span<const AxisNode> y_nodes,
                           std::span<const float> grass, std::span<const float> understory);

// The CPU mesh of a key (positions in tiles from the room's corner).
engine::Mesh ground_mesh(const GroundKey& key);
GroundMeshes build_ground(const GroundKey& key, engine::AssetStore<engine::Mesh>& meshes);

// An Overworld room's ground with its lower-left corner at (x, y); returns the one entity spawned.
std::vector<engine::Entity> spawn_ground(engine::Commands& commands, float x, float y,
                                         const GroundMeshes& meshes, const GroundMaterials& materials,
                                         engine::LayerMask layers);
// An arena's ground, scaled by s, on the default layer.
engine::Entity spawn_arena_ground(engine::Commands& commands, float x, float y, float scale,
                                  const GroundMeshes& meshes, const GroundMaterials& materials);

}  // namespace zandrel_client::ground

// Builds a room's ground mesh from its grass stages: per-tile densities, a binomial blur, and vertices that
// take tile values at centres and averages at edges and corners.
#include "zandrel_client/ground/ground_mesh.hpp"

#include <algorithm>
#include <string>

#include "engine/core/fatal.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_client/frame_stats/drawn_triangles.hpp"

namespace zandrel_client::ground {

namespace {

// Turns a patch of grass stages into a ground mesh whose vertex colours carry the grass and
// understory densities. GroundKey holds all that the mesh depends on: the stages of a room with a
// margin around it, row by row, and the room's phase in the repeating texture. ground_mesh takes
// the stages through tile_densities, samples them at the nodes from axis_nodes and lays out the
// vertices. build_ground stores the result with its triangle count, and the spawn functions place
// it as a room or, scaled, as an arena.
constexpr std::array<float, 7> kBlurWeights{1.0f / 64,  6.0f / 64, 15.0f / 64, 20.0f / 64,
                                            15.0f / 64, 6.0f / 64, 1.0f / 64};

// A patch index out of range means the patch was not built with the margin; release builds stop too.
[[noreturn]] void index_outside(std::int64_t index, std::size_t size) {
    engine::fatal("ground patch index " + std::to_string(index) + " outside " + std::to_string(size) +
                  " values");
}

}  // namespace

GroundKey GroundKey::of_room(std::int32_t room_x, std::int32_t room_y) {
    return GroundKey{
        zandrel_subzandrel::map::room_grass_around(static_cast<std::uint32_t>(room_x),
                                                   static_cast<std::uint32_t>(room_y), kGroundMargin),
        phase_of(room_x, room_y)};
}

std::size_t GroundKeyHash::operator()(const GroundKey& key) const {
    // FNV-1a over the stage count, the stages and the phase, each integer in little-endian bytes.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto feed = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    // Shifting the value, rather than reading its memory, gives the same bytes on machines of
    // either byte order.
    const auto feed_integer = [&feed](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) feed(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // The count goes first so that stages and phase bytes cannot run into each other when two keys
    // have lists of different lengths.
    feed_integer(key.stages.size(), 8);
    for (const GrassStage stage : key.stages) feed(stage);
    for (const std::int32_t p : key.phase) feed_integer(static_cast<std::uint32_t>(p), 4);
    return static_cast<std::size_t>(hash);
}

// Gives where the room's corner lies within the texture's period, in tiles, with rooms 23 tiles
// wide and 13 high. Adding it to the vertex positions lets the texture run on from one room to the
// next.
std::array<std::int32_t, 2> phase_of(std::int32_t room_x, std::int32_t room_y) {
    // Unsigned products wrap where signed ones would be undefined; the cast back keeps the sign of small
    // negative rooms, so (−1, −1) lands on (2, 2) like the tile coordinates it stands for.
    const auto phase = [](std::int32_t room, std::uint32_t tiles) {
        const auto tile = static_cast<std::int32_t>(static_cast<std::uint32_t>(room) * tiles);
        const std::int32_t rest = tile % kTexturePeriodTiles;
        // The remainder takes the sign of the tile, so a negative one moves up by a period and the
        // result lies from 0 to one less than the period.
        return rest < 0 ? rest + kTexturePeriodTiles : rest;
    };
    return {phase(room_x, 23), phase(room_y, 13)};
}

// Stage 3 gives 0.5; stage 6 and anything above it give 1.
float density_of(GrassStage stage) { return static_cast<float>(std::min<int>(stage, 6)) / 6.0f; }

// Blurs along the rows first and then along the columns, repeating the border value beyond each
// edge. The weights add up to 64/64, so an even field keeps its value. The size must be a multiple
// of kPatchWidth, because cells after the last full row would stay 0.
std::vector<float> blur(std::span<const float> values) {
    // Each output sums its seven taps from k = −3 upwards; looping over the taps outside and the cells
    // inside keeps that order per cell while the inner loops run over contiguous floats.
    constexpr std::size_t width = kPatchWidth;
    const std::size_t rows = values.size() / width;
    std::vector<float> across(values.size(), 0.0f);
    // Three extra cells on each side let the inner loop read c + k for all seven taps without a
    // bounds test.
    std::array<float, width + 6> padded{};
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = &values[r * width];
        std::copy(row, row + width, padded.begin() + 3);
        std::fill(padded.begin(), padded.begin() + 3, row[0]);
        std::fill(padded.end() - 3, padded.end(), row[width - 1]);
        float* out = &across[r * width];
        for (std::size_t k = 0; k < kBlurWeights.size(); ++k)
            for (std::size_t c = 0; c < width; ++c) out[c] += kBlurWeights[k] * padded[c + k];
    }
    std::vector<float> out(values.size(), 0.0f);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < kBlurWeights.size(); ++k) {
            // For r = 0 and k = 0 the row would be −3 and is clamped to 0. The arithmetic is
            // signed because an unsigned subtraction would wrap to a huge row.
            const auto from = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
                static_cast<std::ptrdiff_t>(r + k) - 3, 0, static_cast<std::ptrdiff_t>(rows) - 1));
            const float* source = &across[from * width];
            float* target = &out[r * width];
            for (std::size_t c = 0; c < width; ++c) target[c] += kBlurWeights[k] * source[c];
        }
    return out;
}

TileDensities tile_densities(std::span<const GrassStage> stages) {
    std::vector<float> grass(stages.size());
    std::vector<float> understory(stages.size());
    for (std::size_t i = 0; i < stages.size(); ++i) {
        grass[i] = density_of(stages[i]);
        // Stage 7 alone makes understory; density_of gives it full grass as well.
        understory[i] = stages[i] == 7 ? 1.0f : 0.0f;
    }
    // Grass thins to nothing before its stage does, so open ground stays open; the understory is blurred
    // twice to spread softly around the trees.
    grass = blur(grass);
    // A blurred 0.2 or less becomes 0, 0.6 becomes 0.5 and 1 stays 1.
    for (float& v : grass) v = std::clamp((v - 0.2f) / 0.8f, 0.0f, 1.0f);
    understory = blur(blur(understory));
    // The gain makes up for some of what two blurs take away: 0.5 becomes 0.65, and from about
    // 0.77 the value is held at 1.
    for (float& v : understory) v = std::clamp(1.3f * v, 0.0f, 1.0f);
    return {std::move(grass), std::move(understory)};
}

// A length of 2 gives nodes at 0, 0.5, 1.5 and 2. The two outer nodes average the tiles on both
// sides of the room's edge, here −1 with 0 and 1 with 2, so the patch needs a margin of at least
// one tile.
std::vector<AxisNode> axis_nodes(std::int32_t length) {
    std::vector<AxisNode> nodes;
    nodes.reserve(static_cast<std::size_t>(std::max(length, 0)) + 2);
    nodes.push_back({0.0f, {-1, 0}, {0.5f, 0.5f}});
    for (std::int32_t i = 0; i < length; ++i)
        nodes.push_back({static_cast<float>(i) + 0.5f, {i, i}, {1.0f, 0.0f}});
    nodes.push_back({static_cast<float>(length), {length - 1, length}, {0.5f, 0.5f}});
    return nodes;
}

// Values come out row by row with x running fastest, the order in which ground_mesh looks them up
// as r * width + c.
DensityNodes density_nodes(std::span<const AxisNode> x_nodes, std::span<const AxisNode> y_nodes,
                           std::span<const float> grass, std::span<const float> understory) {
    DensityNodes out;
    for (const AxisNode& n : x_nodes) out.xs.push_back(n.position);
    for (const AxisNode& n : y_nodes) out.ys.push_back(n.position);
    const std::size_t count = x_nodes.size() * y_nodes.size();
    out.grass.reserve(count);
    out.understory.reserve(count);
    const auto sample = [](std::span<const float> values, const AxisNode& y, const AxisNode& x) {
        float sum = 0.0f;
        for (std::size_t j = 0; j < 2; ++j)
            for (std::size_t i = 0; i < 2; ++i) {
                // At a corner each of four tiles weighs 0.5 × 0.5 = 0.25; at a tile's centre a
                // single tile weighs 1.
                const float weight = y.weights[j] * x.weights[i];
                if (!(weight > 0.0f)) continue;
                // Node tiles count from the room's corner and may be −1, while the patch starts
                // kGroundMargin tiles before it, hence the shift on both axes and the signed
                // 64-bit index.
                const std::int64_t index = (std::int64_t{y.tiles[j]} + kGroundMargin) * kPatchWidth +
                                           (std::int64_t{x.tiles[i]} + kGroundMargin);
                if (index < 0 || static_cast<std::uint64_t>(index) >= values.size())
                    index_outside(index, values.size());
                sum += weight * values[static_cast<std::size_t>(index)];
            }
        return sum;
    };
    for (const AxisNode& y : y_nodes)
        for (const AxisNode& x : x_nodes) {
            out.grass.push_back(sample(grass, y, x));
            out.understory.push_back(sample(understory, y, x));
        }
    return out;
}

// A room of 23 by 13 tiles gives 25 by 15 nodes, so 375 vertices and 24 × 14 × 2 = 672 triangles.
engine::Mesh ground_mesh(const GroundKey& key) {
    const std::vector<AxisNode> x_nodes = axis_nodes(23);
    // The height follows from the number of stages, less the margin on both sides, while the width
    // is fixed at 23.
    const std::vector<AxisNode> y_nodes =
        axis_nodes(static_cast<std::int32_t>(key.stages.size() / kPatchWidth) - 2 * kGroundMargin);
    const TileDensities tiles = tile_densities(key.stages);
    const DensityNodes nodes = density_nodes(x_nodes, y_nodes, tiles.grass, tiles.understory);

    engine::Mesh mesh;
    const std::size_t width = x_nodes.size();
    const std::size_t height = y_nodes.size();
    mesh.positions.reserve(width * height);
    mesh.uvs.reserve(width * height);
    mesh.colours.reserve(width * height);
    const auto phase_x = static_cast<float>(key.phase[0]);
    const auto phase_y = static_cast<float>(key.phase[1]);
    const auto period = static_cast<float>(kTexturePeriodTiles);
    for (std::size_t r = 0; r < height; ++r)
        for (std::size_t c = 0; c < width; ++c) {
            const float px = nodes.xs[c];
            const float py = nodes.ys[r];
            mesh.positions.emplace_back(px, py, 0.0f);
            // The texture's v runs south.
            mesh.uvs.emplace_back((px + phase_x) / period, -(py + phase_y) / period);
            const std::size_t v = r * width + c;
            // These are data for the shader, not a visible colour: red is the grass density and
            // green the understory.
            mesh.colours.emplace_back(nodes.grass[v], nodes.understory[v], 0.0f, 1.0f);
        }
    if (width >= 2 && height >= 2) {
        mesh.indices.reserve((width - 1) * (height - 1) * 6);
        for (std::size_t r = 0; r + 1 < height; ++r)
            for (std::size_t c = 0; c + 1 < width; ++c) {
                const auto k = static_cast<std::uint32_t>(r * width + c);
                const auto w = static_cast<std::uint32_t>(width);
                // Both triangles run counter-clockwise with y upwards and share the diagonal from
                // k to k + w + 1.
                mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + w + 1, k, k + w + 1, k + w});
            }
    }
    return mesh;
}

GroundMeshes build_ground(const GroundKey& key, engine::AssetStore<engine::Mesh>& meshes) {
    engine::Mesh mesh = ground_mesh(key);
    // Counted before the mesh is moved into the store.
    const auto triangles = static_cast<std::uint32_t>(mesh.triangle_count());
    return GroundMeshes{meshes.add(std::move(mesh)), triangles};
}

// Here x and y are the room's lower left corner, since the vertices start at 0.
std::vector<engine::Entity> spawn_ground(engine::Commands& commands, float x, float y,
                                         const GroundMeshes& meshes, const GroundMaterials& materials,
                                         engine::LayerMask layers) {
    const engine::Entity entity =
        commands
            .spawn(engine::Mesh2d{meshes.mesh}, Material2d<GroundMaterial>{materials.ground},
                   engine::Transform::from_xyz(x, y, -10.0f), layers, RenderedRoom{}, GroundSurface{},
                   frame_stats::DrawnTriangles{meshes.triangles})
            .id();
    return {entity};
}

// One tile is one unit in the mesh, so scale is the size of a tile in the world. Unlike a room's
// ground, this entity gets no layer mask and no RenderedRoom or GroundSurface marker.
engine::Entity spawn_arena_ground(engine::Commands& commands, float x, float y, float scale,
                                  const GroundMeshes& meshes, const GroundMaterials& materials) {
    engine::Transform transform = engine::Transform::from_xyz(x, y, -10.0f);
    transform.scale = {scale, scale, 1.0f};
    return commands
        .spawn(engine::Mesh2d{meshes.mesh}, Material2d<GroundMaterial>{materials.ground}, transform,
               frame_stats::DrawnTriangles{meshes.triangles})
        .id();
}

}  // namespace zandrel_client::ground

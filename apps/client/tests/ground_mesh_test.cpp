// The room ground mesh: densities around a tree, flat patches, the texture phase, the cache key and the
// mesh's layout, plus the entities that carry it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "zandrel_client/frame_stats/frame_stats.hpp"
#include "zandrel_client/ground/ground_mesh.hpp"
#include "zandrel_map_data/dimensions.hpp"
#include "zandrel_subzandrel/world_map.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"

namespace {

using namespace zandrel_client::ground;

// The patch holds the room's 13 rows plus kGroundMargin rows to the south and to the north, so
// nodes on or near the room's edge have neighbouring tiles to read.
constexpr std::int32_t kRows = 13 + 2 * kGroundMargin;
// One node at each of the 23 tile centres, plus one on the west edge and one on the east edge.
constexpr std::size_t kNodesX = 25;

// A patch of open ground with one tree at room tile (tx, ty); stages fall by one per tile of chessboard
// distance as the map gives them.
GroundKey one_tree(std::int32_t tx, std::int32_t ty) {
    // Stages are pushed row by row from the southernmost margin row, west to east. The order must
    // match the one RoomKeyReadsTheWorldMapSouthRowFirst expects of GroundKey::of_room.
    GroundKey key;
    for (std::int32_t y = -kGroundMargin; y < 13 + kGroundMargin; ++y)
        for (std::int32_t x = -kGroundMargin; x < 23 + kGroundMargin; ++x) {
            const std::int32_t d = std::max(std::abs(x - tx), std::abs(y - ty));
            // The tree's own tile has 7, the ring at d = 1 has 6, and so on down to 1 at d = 6;
            // from d = 7 the stage stays 0, where 7 - d would turn negative.
            key.stages.push_back(static_cast<GrassStage>(d == 0 ? 7 : d <= 6 ? 7 - d : 0));
        }
    return key;
}

// The margin has the same stage as the room, so nothing may fade towards the room's edges.
GroundKey flat(GrassStage stage) {
    return GroundKey{std::vector<GrassStage>(std::size_t{kPatchWidth} * kRows, stage), {0, 0}};
}

// The vertex at the centre of room tile (tx, ty): node 0 of each axis is the room's edge.
std::size_t centre_vertex(std::int32_t tx, std::int32_t ty) {
    // Row 0 lies on y = 0 and row 1 on y = 0.5, hence the + 1 on both axes. Tile (11, 6) gives 7 ·
    // 25 + 12 = 187, the middle of the mesh's 375 vertices.
    return static_cast<std::size_t>(ty + 1) * kNodesX + static_cast<std::size_t>(tx + 1);
}

TEST(GroundMesh, DensitiesFadeAroundATree) {
    const engine::Mesh mesh = ground_mesh(one_tree(11, 6));
    const glm::vec4 centre = mesh.colours[centre_vertex(11, 6)];
    EXPECT_NEAR(centre.r, 0.906f, 0.001f);
    EXPECT_NEAR(centre.g, 0.066f, 0.001f);
    // 924 is the middle of the 13 binomial weights 1, 12, 66 … 924 … 66, 12, 1, which add up to
    // 4096. It is squared because the weights apply along both axes, and the tree's tile is the
    // one source of understory here. With the gain of 1.3 that makes 1.3 · 0.0509 = 0.0662.
    EXPECT_NEAR(centre.g, 1.3f * std::pow(924.0f / 4096.0f, 2.0f), 1e-5f);

    const float grass[] = {0.864f, 0.746f, 0.573f, 0.374f, 0.170f, 0.0f, 0.0f, 0.0f};
    // The same weights, moved along one axis: distance 1 takes 792, so 1.3 · (924 / 4096) · (792 /
    // 4096) = 0.057, and distance 2 takes 495 for 0.035. A change to the weights or the gain means
    // working these numbers out again.
    const float understory[] = {0.057f, 0.035f, 0.016f, 0.005f, 0.001f, 0.0005f, 0.0f, 0.0f};
    for (std::int32_t d = 1; d <= 8; ++d)
        for (const std::int32_t side : {-1, 1}) {
            const glm::vec4 c = mesh.colours[centre_vertex(11 + side * d, 6)];
            EXPECT_NEAR(c.r, grass[d - 1], 0.001f) << "grass at distance " << d;
            if (d >= 7) {
                // The weights reach six tiles, so from the seventh on the value must be exactly
                // zero, not merely small: ground_fragment in ground_reference.hpp skips a layer's
                // texture reads when its density is not above zero.
                EXPECT_EQ(c.g, 0.0f) << "understory at distance " << d;
            } else {
                EXPECT_NEAR(c.g, understory[d - 1], 0.001f) << "understory at distance " << d;
            }
        }
}

TEST(GroundMesh, FlatPatchesGiveUniformDensities) {
    struct Case {
        GrassStage stage;
        float grass;
        float understory;
    };
    // Stage 6 already gives full grass, and stage 7 adds the understory to it. The gain of 1.3
    // from the tree test has to be capped: a uniform patch of stage 7 would otherwise come out at
    // 1.3.
    for (const Case& c : {Case{0, 0.0f, 0.0f}, Case{6, 1.0f, 0.0f}, Case{7, 1.0f, 1.0f}}) {
        const engine::Mesh mesh = ground_mesh(flat(c.stage));
        for (const glm::vec4& colour : mesh.colours) {
            ASSERT_NEAR(colour.r, c.grass, 1e-6f) << "stage " << int{c.stage};
            ASSERT_NEAR(colour.g, c.understory, 1e-6f) << "stage " << int{c.stage};
            // Blue and alpha carry no density; ground_fragment takes its two densities from red
            // and green.
            ASSERT_EQ(colour.b, 0.0f);
            ASSERT_EQ(colour.a, 1.0f);
        }
    }
}

TEST(GroundMesh, EdgeAndCornerNodesAverageTheTilesBesideThem) {
    // Distinct powers of two per tile show exactly which tiles, with which weights, each node sums.
    const std::vector<AxisNode> xs = axis_nodes(23);
    const std::vector<AxisNode> ys = axis_nodes(13);
    ASSERT_EQ(xs.size(), 25u);
    ASSERT_EQ(ys.size(), 15u);
    EXPECT_EQ(xs.front().position, 0.0f);
    // Positions run 0, 0.5, 1.5 … 22.5, 23: half a tile from an edge to the nearest centre, a
    // whole tile between centres.
    EXPECT_EQ(xs[1].position, 0.5f);
    EXPECT_EQ(xs[23].position, 22.5f);
    EXPECT_EQ(xs.back().position, 23.0f);

    std::vector<float> values(std::size_t{kPatchWidth} * kRows, 0.0f);
    // Takes room coordinates, so -1 names a margin tile; adding the margin turns them into patch
    // indices.
    const auto at = [&](std::int32_t x, std::int32_t y) -> float& {
        return values[static_cast<std::size_t>(y + kGroundMargin) * std::size_t{kPatchWidth} +
                      static_cast<std::size_t>(x + kGroundMargin)];
    };
    at(-1, -1) = 4.0f;  // margin (neighbouring room)
    at(0, -1) = 8.0f;
    at(-1, 0) = 16.0f;
    at(0, 0) = 32.0f;  // the room's own corner tile
    at(22, 12) = 2.0f;
    // One field serves as both grass and understory, so either output can be checked against the
    // same tiles. The values are averaged as given, with no smoothing.
    const DensityNodes nodes = density_nodes(xs, ys, values, values);
    // Four tiles meet at the corner: 60 / 4 = 15. An edge node between two tiles takes half their
    // sum, 40 / 2 = 20, and a centre node takes its own tile alone.
    EXPECT_EQ(nodes.grass[0], (4.0f + 8.0f + 16.0f + 32.0f) / 4.0f) << "corner";
    EXPECT_EQ(nodes.grass[1], (8.0f + 32.0f) / 2.0f) << "south edge of tile 0";
    EXPECT_EQ(nodes.grass[kNodesX + 1], 32.0f) << "centre of tile 0";
    // Row 14 is the edge y = 13 and column 23 the centre x = 22.5, so tile (22, 12) with 2 and
    // margin tile (22, 13) with 0 average to 1.
    EXPECT_EQ(nodes.understory[14 * kNodesX + 23], 2.0f / 2.0f) << "north edge of the last tile";

    // The northern edge nodes read one row past the room: a patch that ends with the room stops the program
    // instead of reading on.
    values.resize(std::size_t{kPatchWidth} * (kGroundMargin + 13));
    // The call runs in a child process whose error output has to match the text, so the test
    // itself goes on.
    EXPECT_DEATH(density_nodes(xs, ys, values, values), "ground patch index");
}

TEST(GroundMesh, PhaseIsTheRoomCornerModuloThePeriod) {
    struct Case {
        std::int32_t x, y;
        std::int32_t px, py;
    };
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // The extremes: 23 · x and 13 · y wrap in 32 bits, computed without signed overflow.
    const auto wrapped = [](std::int32_t room, std::uint32_t tiles) {
        // Unsigned multiplication wraps modulo 2^32. For lo, 23 · 2^31 wraps back to lo itself;
        // for hi the product wraps to 2^31 − 13.
        const auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(room) * tiles);
        // % keeps the sign of the dividend, so a negative remainder is lifted first: room −1 gives
        // −23 % 5 = −3, then 2.
        return ((t % 5) + 5) % 5;
    };
    // Room (2, 3) has its corner at tile (46, 39), which leaves 1 and 4 after dividing by 5.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 1, 3, 3}, Case{-1, -1, 2, 2}, Case{2, 3, 1, 4},
                          Case{99, 99, 2, 2}, Case{lo, hi, wrapped(lo, 23), wrapped(hi, 13)}}) {
        const auto phase = phase_of(c.x, c.y);
        EXPECT_EQ(phase[0], c.px) << c.x;
        EXPECT_EQ(phase[1], c.py) << c.y;
        EXPECT_GE(phase[0], 0);
        EXPECT_LT(phase[0], 5);
        EXPECT_GE(phase[1], 0);
        EXPECT_LT(phase[1], 5);
    }
}

TEST(GroundMesh, KeysCompareAndHashByEveryField) {
    const GroundKey base = one_tree(3, 4);
    GroundKey stage = base;
    stage.stages[500] = static_cast<GrassStage>(stage.stages[500] + 1);
    GroundKey phase = base;
    phase.phase = {0, 1};
    GroundKey shorter = base;
    shorter.stages.pop_back();

    const GroundKeyHash hash;
    EXPECT_EQ(base, one_tree(3, 4));
    EXPECT_EQ(hash(base), hash(one_tree(3, 4)));
    for (const GroundKey* other : {&stage, &phase, &shorter}) {
        EXPECT_NE(base, *other);
        // A hash map would work with equal hashes here, only slower. Asking for different ones
        // shows that the stages, their number and the phase all feed the hash.
        EXPECT_NE(hash(base), hash(*other));
    }
    std::unordered_map<GroundKey, int, GroundKeyHash> cache{{base, 1}, {phase, 2}};
    EXPECT_EQ(cache.at(one_tree(3, 4)), 1);
}

TEST(GroundMesh, RoomKeyReadsTheWorldMapSouthRowFirst) {
    namespace dim = zandrel_map_data::dimensions;
    std::vector<std::uint8_t> table(dim::TABLE_BYTES, 0);
    // One tree at room tile (2, 1) of room (10, 10): asymmetric, so a patch read north first would miss it.
    table[dim::OBJECT_LAYER_OFFSET + *dim::tile_index(10 * 23 + 2, 10 * 13 + 1)] =
        zandrel_subzandrel::world_map::OBJECT_TREE;
    // of_room takes room numbers alone, so the table reaches it through this object, which stays
    // in scope for both calls below.
    const zandrel_subzandrel::world_map::TestTableOverride map{
        zandrel_subzandrel::world_map::Table(table.data(), table.size())};

    const GroundKey key = GroundKey::of_room(10, 10);
    ASSERT_EQ(key.stages.size(), std::size_t{kPatchWidth} * kRows);
    EXPECT_EQ(std::count(key.stages.begin(), key.stages.end(), GrassStage{7}), 1);
    EXPECT_EQ(key.stages[(1 + kGroundMargin) * kPatchWidth + 2 + kGroundMargin], 7);
    EXPECT_EQ(key.phase, (std::array<std::int32_t, 2>{0, 0}));
    // Room 10 starts at tile 230, a multiple of 5; room 11 starts at 253, which leaves 3.
    EXPECT_EQ(GroundKey::of_room(11, 10).phase, (std::array<std::int32_t, 2>{3, 0}));
}

TEST(GroundMesh, LayoutCountsUvsAndWinding) {
    GroundKey key = one_tree(5, 5);
    key.phase = {3, 2};
    engine::AssetStore<engine::Mesh> store;
    const GroundMeshes built = build_ground(key, store);
    // 25 × 15 nodes enclose 24 × 14 cells of two triangles each: 672 triangles and 2016 indices.
    EXPECT_EQ(built.triangles, 672u);
    const engine::Mesh& mesh = *store.get(built.mesh);
    ASSERT_TRUE(mesh.validate().has_value());
    EXPECT_EQ(mesh.positions.size(), 375u);
    EXPECT_EQ(mesh.indices.size(), 2016u);

    EXPECT_EQ(mesh.positions.front(), glm::vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mesh.positions.back(), glm::vec3(23.0f, 13.0f, 0.0f));
    // u = (x + phase x) / 5 grows east; v = −(y + phase y) / 5 because the texture's rows run south.
    EXPECT_EQ(mesh.uvs.front(), glm::vec2(3.0f / 5.0f, -2.0f / 5.0f));
    // At the far corner the phase adds to the room's size, 23 + 3 = 26 and 13 + 2 = 15, so the UVs
    // run past 1 and count on the texture repeating.
    EXPECT_EQ(mesh.uvs.back(), glm::vec2(26.0f / 5.0f, -15.0f / 5.0f));
    EXPECT_EQ(mesh.uvs[centre_vertex(0, 0)], glm::vec2(3.5f / 5.0f, -2.5f / 5.0f));

    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        const glm::vec3 a = mesh.positions[mesh.indices[i]];
        const glm::vec3 b = mesh.positions[mesh.indices[i + 1]];
        const glm::vec3 c = mesh.positions[mesh.indices[i + 2]];
        // Twice the triangle's signed area: positive when counter-clockwise. A collapsed triangle
        // gives zero and fails too.
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        ASSERT_GT(cross, 0.0f) << "triangle " << i / 3 << " is not counter-clockwise";
    }
    EXPECT_EQ(store.size(), 1u);
}

TEST(GroundMesh, SpawnedEntitiesCarryMeshMaterialAndMarkers) {
    engine::World world;
    engine::AssetStore<engine::Mesh> meshes;
    const GroundMeshes built = build_ground(flat(3), meshes);
    // The store is a temporary, gone at the end of this statement; below, the handle is compared
    // and the material behind it is not looked up.
    const GroundMaterials materials{engine::AssetStore<GroundMaterial>{}.add(GroundMaterial{})};

    engine::Commands commands = world.commands();
    const std::vector<engine::Entity> ground =
        spawn_ground(commands, 123.0f, 113.0f, built, materials, engine::LayerMask::of({1}));
    const engine::Entity arena = spawn_arena_ground(commands, -306.0f, -26.0f, 4.0f, built, materials);
    // The spawns go through commands, which hand out entity ids at once; the components are read
    // after this flush.
    world.flush();
    ASSERT_EQ(ground.size(), 1u);
    const engine::Entity room = ground[0];
    EXPECT_EQ(*world.get<engine::Transform>(room), engine::Transform::from_xyz(123.0f, 113.0f, -10.0f));
    EXPECT_EQ(*world.get<engine::LayerMask>(room), engine::LayerMask::of({1}));
    EXPECT_TRUE(world.has<RenderedRoom>(room));
    EXPECT_TRUE(world.has<GroundSurface>(room));
    EXPECT_EQ(world.get<zandrel_client::frame_stats::DrawnTriangles>(room)->count, 672u);
    EXPECT_EQ(world.get<engine::Mesh2d>(room)->mesh, built.mesh);
    EXPECT_EQ(world.get<Material2d<GroundMaterial>>(room)->material, materials.ground);

    engine::Transform scaled = engine::Transform::from_xyz(-306.0f, -26.0f, -10.0f);
    scaled.scale = {4.0f, 4.0f, 1.0f};
    EXPECT_EQ(*world.get<engine::Transform>(arena), scaled);
    EXPECT_EQ(world.get<zandrel_client::frame_stats::DrawnTriangles>(arena)->count, 672u);
    // The arena ground lacks the room's markers. Without GroundSurface it is not among the
    // entities that ground_pass_test.cpp expects the pass to move to layer 6.
    EXPECT_FALSE(world.has<engine::LayerMask>(arena));
    EXPECT_FALSE(world.has<RenderedRoom>(arena));
    EXPECT_FALSE(world.has<GroundSurface>(arena));
}

}  // namespace

// Meshes from point lists, and the flat asset parts gathered from manifests.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tessary_fixtures.hpp"
#include "zandrel_client/tessary/flat_parts.hpp"
#include "zandrel_client/tessary/mesh.hpp"

namespace {

using namespace tessary_fixtures;
using namespace zandrel_client::tessary;

// Paper coordinates are the vertex's own x and y divided by 6.53125, with signs kept, so (6.53125,
// -6.53125) maps to (1, -1). The same points given as float pairs, as vectors and as a pupil's
// pair list must produce identical meshes.
TEST(TessaryMesh, PaperCoordinatesFollowTheOwnPositionAndTheFormsAgree) {
    const std::vector<std::array<float, 2>> pairs{{6.53125f, -6.53125f}, {0.0f, 0.0f}, {1.0f, 2.0f}};
    const std::vector<glm::vec2> vectors{{6.53125f, -6.53125f}, {0.0f, 0.0f}, {1.0f, 2.0f}};
    const std::vector<std::uint32_t> indices{0, 1, 2};
    const engine::Mesh mesh = mesh_from_parts(pairs, indices);
    EXPECT_NEAR(mesh.uvs[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(mesh.uvs[0].y, -1.0f, 1e-6f);
    EXPECT_EQ(mesh.uvs[1], glm::vec2(0.0f, 0.0f));
    // Flat input is placed at z = 0.
    EXPECT_EQ(mesh.positions[2], glm::vec3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(mesh.indices, indices);
    // These builders leave vertex colours out; an empty list is the expected state, not one
    // default colour per vertex.
    EXPECT_TRUE(mesh.colours.empty());

    const engine::Mesh flat = flat_world_mesh(vectors, indices);
    const engine::Mesh pupil = pupil_mesh({pairs, indices});
    for (const engine::Mesh* other : {&flat, &pupil}) {
        EXPECT_EQ(other->positions, mesh.positions);
        EXPECT_EQ(other->uvs, mesh.uvs);
        EXPECT_EQ(other->indices, mesh.indices);
    }

    // Depth is kept, but the paper ignores it.
    const std::vector<glm::vec3> deep{{1.0f, 2.0f, 5.0f}, {1.0f, 2.0f, -5.0f}};
    // The two points differ only in z, so equal coordinates for both prove that depth plays no
    // part in them.
    const engine::Mesh slab = mesh_from_parts_3d(deep, {});
    EXPECT_EQ(slab.positions, deep);
    EXPECT_EQ(slab.uvs[0], slab.uvs[1]);

    const engine::Mesh empty = mesh_from_parts(std::span<const std::array<float, 2>>{}, {});
    // Empty input is legal and must still give a mesh that passes validation.
    EXPECT_EQ(empty.vertex_count(), 0u);
    EXPECT_TRUE(empty.validate());
}

TEST(TessaryFlatParts, AppendsPlacedPointsAndOffsetsIndices) {
    // The point already in the list makes the base index 1, so the appended indices 0, 1, 2 must
    // come out as 1, 2, 3.
    std::vector<glm::vec2> points{{9.0f, 9.0f}};
    std::vector<std::uint32_t> indices;
    const std::vector<glm::vec2> vertices{{1.0f, 1.0f}, {2.0f, 1.0f}, {1.0f, 2.0f}};
    // Pivot (1, 1) off, doubled, a quarter turn, then moved to (10, 0); asset pivot (1, 0) off, offset (0,
    // 5).
    const auto t = local_transform({{10.0f, 0.0f}, 1.5707964f, {2.0f, 2.0f}});
    ASSERT_TRUE(append_repeated_mesh(points, indices, vertices, std::vector<std::uint32_t>{0, 1, 2}, t,
                                     glm::vec2{1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 5.0f}));
    ASSERT_EQ(points.size(), 4u);
    // The vertex (2, 1) goes to (1, 0) off the pivot, (2, 0) doubled, (0, 2) turned, (10, 2)
    // moved, (9, 2) off the asset pivot and (9, 7) with the offset. The vertex (1, 2) ends at (7,
    // 5) by the same steps.
    EXPECT_NEAR(points[2].x, 9.0f, 1e-5f);
    EXPECT_NEAR(points[2].y, 7.0f, 1e-5f);
    EXPECT_NEAR(points[3].x, 7.0f, 1e-5f);
    EXPECT_NEAR(points[3].y, 5.0f, 1e-5f);
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{1, 2, 3}));

    // An index that wraps past 2^32 fails, and the points stay appended.
    auto wrapped = append_repeated_mesh(points, indices, vertices, std::vector<std::uint32_t>{0xFFFFFFFFu}, t,
                                        std::nullopt, {0.0f, 0.0f}, {0.0f, 0.0f});
    // Four points are already in the list, so the base is 4 and adding it to 0xFFFFFFFF does not
    // fit in 32 bits.
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().text(), "repeated terrain index overflow");
    // The three vertices went in before the index was found to overflow: 4 + 3 = 7. A caller that
    // gets this error must not treat the point list as unchanged.
    EXPECT_EQ(points.size(), 7u);
}

TEST(TessaryFlatParts, GathersSourceComponentsAndNamesWhatIsMissing) {
    // The reference has no fill of its own, so whatever it adds comes from its source components.
    RuntimeComponent reference = at(component("symbol", 1, false), {5.0f, 0.0f});
    reference.source_asset_key = "sign";
    reference.source_components = {at(component("mark", 0), {0.0f, 1.0f})};
    RuntimeComponent plain = component("plate", 0);
    plain.contour_stroke_mesh = square_outline(false);
    const auto with_source = manifest("crate", {plain, reference});

    const auto fill = flat_asset_parts(with_source, PartKind::Fill);
    ASSERT_TRUE(fill);
    // The plate and the nested mark give four corners each; the mark's indices are therefore
    // shifted by 4.
    ASSERT_EQ(fill->points.size(), 8u);
    EXPECT_EQ(fill->points[4], glm::vec2(5.0f, 1.0f));  // the mark's corner, placed through its reference
    EXPECT_EQ(fill->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    const auto contour = flat_asset_parts(with_source, PartKind::Contour);  // the one stroke has no outline
    ASSERT_FALSE(contour);
    EXPECT_EQ(contour.error().text(), "asset 'crate' is drawn with no contour");

    // With neither a fill nor source components there is nothing to gather, and the result is an
    // error that names the asset instead of an empty list.
    const auto bare = flat_asset_parts(manifest("fog", {component("haze", 0, false)}), PartKind::Fill);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().text(), "terrain asset 'fog' has no visible fill mesh");
}

}  // namespace

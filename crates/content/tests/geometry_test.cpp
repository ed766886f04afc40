// Component placement, region triangles, placed areas, frame positions and surface names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "fixture.hpp"
#include "zandrel_content/derived/geometry.hpp"

namespace {

using namespace zandrel_content::derived;
using zandrel_content::manifest::RuntimeComponent;
using zandrel_content::manifest::RuntimeManifest;
using zandrel_content::manifest::RuntimeTransform;

// Keeps the unit-square mesh of the fixture, so the result has an area of 1 before scaling.
// Without a parent argument the component is a root.
RuntimeComponent placed(const std::string& id, RuntimeTransform t,
                        std::optional<std::string> parent = std::nullopt) {
    RuntimeComponent c = fixture::component(id);
    c.local_transform = t;
    c.parent_component_id = std::move(parent);
    return c;
}

// The tolerance is needed because the sine and cosine of a float quarter turn are not exactly 1
// and 0.
void expect_near(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
}

TEST(ComponentWorldTransform, RotatesScalesAndComposesWithParents) {
    // Fixes the order as scale, then rotate, then translate: (1, 0) scales to (2, 0), turns to (0,
    // 2) and moves by (1, 0) to (1, 2). Another order would land elsewhere.
    const RuntimeTransform rotated{{1, 0}, std::numbers::pi_v<float> / 2, {2, 1}};
    const std::vector<RuntimeComponent> alone = {placed("arm", rotated)};
    expect_near(component_world_transform(alone[0], alone)->apply({1, 0}), {1, 2});

    // The child stands before its parent in the list, so parents have to be found by id and not by
    // position. The parent adds 0.5 to y, which turns (1, 2) into (1, 2.5).
    const std::vector<RuntimeComponent> chain = {placed("arm", rotated, "body"),
                                                 placed("body", {{0, 0.5f}, 0, {1, 1}})};
    expect_near(component_world_transform(chain[0], chain)->apply({1, 0}), {1, 2.5f});
}

TEST(ComponentWorldTransform, CyclesAndMissingParentsFail) {
    // A component that is its own parent passes validate_asset_contents, so the walk itself has to
    // stop and report it.
    const std::vector<RuntimeComponent> self = {placed("a", {}, "a")};
    EXPECT_EQ(component_world_transform(self[0], self).error(), "component transform cycle");

    // Both members of the loop are tried as the start, since the result must not depend on where
    // the walk enters.
    const std::vector<RuntimeComponent> loop = {placed("a", {}, "b"), placed("b", {}, "a")};
    EXPECT_EQ(component_world_transform(loop[0], loop).error(), "component transform cycle");
    EXPECT_EQ(component_world_transform(loop[1], loop).error(), "component transform cycle");

    // The component is handed in directly and need not be in the list; just its parent is looked
    // up there.
    EXPECT_EQ(component_world_transform(placed("a", {}, "ghost"), {}).error(),
              "missing parent component ghost");

    // A successful walk leaves the caller's set as it found it.
    const std::vector<RuntimeComponent> chain = {placed("a", {}, "b"), placed("b", {})};
    // The seeded id is not part of the chain. It shows that a foreign entry is no cycle, and the
    // comparison below shows that "a" and "b" are gone again after the walk while the seed
    // survives.
    ComponentIdSet visiting{"elsewhere"};
    ASSERT_TRUE(component_world_transform(chain[0], chain, visiting));
    EXPECT_EQ(visiting, ComponentIdSet{"elsewhere"});
}

TEST(ComponentWorldTransform, LongChainsComposeAndLongCyclesEnd) {
    std::vector<RuntimeComponent> chain;
    // Builds c0 as the innermost child and c99 as the root. Each link shifts by 1 in x, so the
    // origin of c0 ends up at 100.
    for (int i = 0; i < 100; ++i)
        chain.push_back(
            placed("c" + std::to_string(i), {{1, 0}, 0, {1, 1}},
                   i == 99 ? std::nullopt : std::optional<std::string>("c" + std::to_string(i + 1))));
    expect_near(component_world_transform(chain[0], chain)->apply({0, 0}), {100, 0});
    // The loop now runs from c40 to c99 and back, and c0 lies outside it. Comparing against the
    // starting component alone would walk forever; the ids already passed have to be remembered.
    chain[99].parent_component_id = "c40";
    EXPECT_EQ(component_world_transform(chain[0], chain).error(), "component transform cycle");
    // Repeats the check through the overload that takes the caller's set, which has to end with
    // the same error.
    ComponentIdSet visiting;
    EXPECT_EQ(component_world_transform(chain[0], chain, visiting).error(), "component transform cycle");
}

TEST(ComponentWorldTransform, DuplicateIdsResolveToTheFirst) {
    // Two components share the id "p", at x = 1 and x = 9. The expected x of 1 shows that the
    // earlier one is used.
    const std::vector<RuntimeComponent> list = {placed("a", {}, "p"), placed("p", {{1, 0}, 0, {1, 1}}),
                                                placed("p", {{9, 0}, 0, {1, 1}})};
    expect_near(component_world_transform(list[0], list)->apply({0, 0}), {1, 0});
}

TEST(RegionGeometry, AuthoredComponentAndReferencePaths) {
    RuntimeManifest m = fixture::manifest("barde", "character");
    // Moves the body off the origin, so a placed vertex can be told from a raw one.
    m.components[0].local_transform.position = {10, 0};

    // Authored regions come back untouched, whatever they name.
    auto authored = fixture::authored_region("zone", "hurt", {{0, 0}, {5, 5}}, {0, 1, 7}, "nowhere");
    // Index 7 is out of range for two vertices and comes back all the same: this path neither
    // checks the triangles nor looks up the source component. Range checks on authored regions
    // belong to validate_asset_contents.
    auto got = region_geometry(m, authored);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (RuntimeComponentGeometry{"zone", "zone", {{0, 0}, {5, 5}}, {0, 1, 7}}));

    // "Authored" in other letter case is a component region.
    authored.geometry_source = "Authored";
    // The source is compared exactly, so the changed spelling takes the component path, and there
    // the unknown name matters.
    EXPECT_EQ(region_geometry(m, authored).error().text(),
              "barde Region 'zone' names Component nowhere, which the manifest does not have");

    auto body = region_geometry(m, fixture::region("hit", "hurt", "body"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->component_id, "body");
    // The corner (1, 1) of the unit square, moved by the body's position (10, 0).
    EXPECT_EQ(body->vertices[2], Point(11, 1));
    EXPECT_EQ(body->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

    // The component still exists but has nothing filled, which is a different error from a missing
    // component.
    m.components[0].mesh.reset();
    EXPECT_EQ(region_geometry(m, fixture::region("hit", "hurt", "body")).error().text(),
              "barde Region 'hit': Component body has no Fill Mesh to take geometry from");

    // The mesh is put back along with the self parent, so the cycle is the one fault left. Its
    // text comes wrapped in the manifest key and region name.
    m.components[0].parent_component_id = "body";
    m.components[0].mesh = fixture::unit_square();
    EXPECT_EQ(region_geometry(m, fixture::region("hit", "hurt", "body")).error().text(),
              "barde Region 'hit': component transform cycle");
}

TEST(RegionGeometry, ReferenceGathersEveryFilledSourceComponent) {
    RuntimeManifest m = fixture::manifest("barde", "character");
    RuntimeComponent belly = fixture::component("belly");
    belly.mesh.reset();
    // Turns the component into a reference: its own mesh is gone and the shapes come from
    // source_components.
    belly.source_asset_key = "orb";
    belly.local_transform.position = {0, 10};
    // Ring and core are filled. Core hangs under ring, so its placement passes through ring first
    // and then through belly.
    belly.source_components = {placed("ring", {{1, 0}, 0, {1, 1}}), fixture::component("outline"),
                               placed("core", {{0, 0}, 0, {2, 2}}, "ring")};
    belly.source_components[1].mesh.reset();  // contour only: skipped
    m.components.push_back(belly);

    auto got = region_geometry(m, fixture::region("belly_hit", "hurt", "belly"));
    ASSERT_TRUE(got);
    // The geometry carries the name of the component and not that of the region, which is
    // "belly_hit".
    EXPECT_EQ(got->name, "belly");
    // Two filled sources with four vertices each; the outline adds none.
    ASSERT_EQ(got->vertices.size(), 8u);
    // Ring's corner (0, 0), moved by ring's (1, 0) and then by belly's (0, 10).
    EXPECT_EQ(got->vertices[0], Point(1, 10));
    EXPECT_EQ(got->vertices[6], Point(3, 12));  // core's (1, 1), scaled by 2 and placed under ring and belly
    // Core's indices are raised by 4, the number of vertices already gathered from ring. Without
    // that offset they would draw ring a second time.
    EXPECT_EQ(got->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    // With no filled source left the reference fails with its own message, rather than giving an
    // empty geometry.
    for (auto& source : m.components[1].source_components) source.mesh.reset();
    EXPECT_EQ(region_geometry(m, fixture::region("belly_hit", "hurt", "belly")).error().text(),
              "barde Region 'belly_hit': Reference belly instances an Asset with no Fill Mesh to take "
              "geometry from");
}

TEST(TransformedMeshArea, UnsignedPlacedAreaAndSafeIndices) {
    // The unit square scaled by 2 and 3 has area 6; the offset and the rotation must not change
    // it.
    RuntimeComponent c = placed("plate", {{4, 4}, 0.3f, {2, 3}});
    EXPECT_NEAR(*transformed_mesh_area(c, {c}), 6.0f, 1e-5f);
    // Reversed winding would give -6 if the sign were kept. The seventh index forms no full
    // triangle and is ignored.
    c.mesh->indices = {0, 2, 1, 0, 3, 2, 1};  // clockwise triangles and a trailing index
    EXPECT_NEAR(*transformed_mesh_area(c, {c}), 6.0f, 1e-5f);
    // The square has vertices 0 to 3, so index 4 has to fail instead of reading past the end.
    c.mesh->indices = {0, 1, 4};
    EXPECT_FALSE(transformed_mesh_area(c, {c}));
    // No mesh counts as zero area and not as an error; callers that need an area have to check for
    // this themselves.
    c.mesh.reset();
    EXPECT_EQ(*transformed_mesh_area(c, {c}), 0.0f);
    // A transform failure is passed on with its text unchanged.
    EXPECT_EQ(transformed_mesh_area(placed("x", {}, "y"), {}).error(), "missing parent component y");
}

TEST(UniqueFrame, PositionOfTheOneFiniteFrame) {
    RuntimeManifest m = fixture::manifest("hammer", "weapons");
    m.attachment_frames = {fixture::frame("grip_primary", {1, 2})};
    EXPECT_EQ(*unique_frame(m, "grip_primary"), Point(1, 2));
    EXPECT_EQ(unique_frame(m, "grip_secondary").error(), "hammer is missing attachment frame grip_secondary");
    // The second frame sits at the very same position and is still a duplicate: what counts is the
    // number of frames with the role.
    m.attachment_frames.push_back(fixture::frame("grip_primary", {1, 2}));
    EXPECT_EQ(unique_frame(m, "grip_primary").error(), "hammer has duplicate attachment frame grip_primary");
    // One coordinate that is not finite is enough to refuse the frame, even though exactly one
    // frame has the role.
    m.attachment_frames = {fixture::frame("grip_primary", {std::numeric_limits<float>::quiet_NaN(), 0})};
    EXPECT_EQ(unique_frame(m, "grip_primary").error(),
              "hammer attachment frame grip_primary must contain finite coordinates");
}

TEST(RegionSurfaceName, NamesTheSourceComponent) {
    RuntimeManifest m = fixture::manifest("hammer", "weapons");
    m.components[0].name = "head_left";
    // Even an authored region is resolved through its source component, and the answer is that
    // component's name, "head_left", not its id "body". The region's empty geometry plays no part.
    EXPECT_EQ(*region_surface_name(m, fixture::authored_region("strike", "attack", {}, {}, "body")),
              "head_left");
    EXPECT_EQ(
        region_surface_name(m, fixture::region("strike", "attack", "head")).error(),
        "hammer attack Region 'strike' is attached to Component head, which the manifest does not have");
}

}  // namespace

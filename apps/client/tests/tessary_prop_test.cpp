// Prop templates: parts, depths and shades from the manifest, and instances sharing the meshes.
#include <gtest/gtest.h>

#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/transform.hpp"
#include "tessary_fixtures.hpp"
#include "zandrel_client/tessary/flat_parts.hpp"
#include "zandrel_client/tessary/prop_template.hpp"
#include "zandrel_content/runtime_content.hpp"

namespace {

using namespace tessary_fixtures;
using zandrel_client::tessary::linear_colour;
using zandrel_client::tessary::PropTemplate;

// A false flag keeps the stroke's vertices and indices, so the tests can show that has_outline
// decides whether a contour is drawn, not the presence of geometry.
RuntimeComponent outlined(RuntimeComponent c, bool has_outline = true) {
    c.contour_stroke_mesh = square_outline(has_outline);
    return c;
}

// Each component yields its fill, then its outline. A fill's depth is 0.01 times the z index and
// its outline sits 0.001 in front, so the trunk takes 0 and 0.001, the crown 0.01 and 0.011.
TEST(TessaryProp, TheTreeDrawsTrunkThenCrownInTheirShades) {
    engine::AssetStore<engine::Mesh> meshes;
    const auto tree = PropTemplate::create(
        manifest("tree", {outlined(component("trunk", 0)), outlined(component("crown", 1))}), meshes);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->parts.size(), 4u);
    const float depths[] = {0.0f, 0.001f, 0.01f, 0.011f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(tree->parts[i].depth, depths[i]) << i;
        EXPECT_EQ(tree->parts[i].contour, i % 2 == 1) << i;
    }
    // The parts hold only mesh handles, so the colours are read back through the store that create
    // filled.
    const auto colours = [&](std::size_t part) { return meshes.get(tree->parts[part].mesh)->colours; };
    // The shade is baked into the fill as one linear colour per vertex, four for a square. The
    // outline carries no vertex colours.
    EXPECT_EQ(colours(0), std::vector<glm::vec4>(4, linear_colour({30, 78, 40})));
    EXPECT_EQ(colours(2), std::vector<glm::vec4>(4, linear_colour({109, 140, 115})));
    EXPECT_TRUE(colours(1).empty());
}

TEST(TessaryProp, SourceComponentsStackAndBareManifestsFail) {
    engine::AssetStore<engine::Mesh> meshes;
    // The sign is an unfilled holder; only the letter inside it gives a part.
    RuntimeComponent sign = component("sign", 2, false);
    sign.source_components = {outlined(component("letter", 1), false)};
    const auto post = PropTemplate::create(manifest("post", {component("pole", 0), sign}), meshes);
    ASSERT_TRUE(post);
    ASSERT_EQ(post->parts.size(), 2u);  // the letter's stroke has no outline
    // The layers of holder and nested component add up: (2 + 1) × 0.01 = 0.03.
    EXPECT_FLOAT_EQ(post->parts[1].depth, 0.03f);
    // A nested fill takes its holder's shade. The sign has no fill and so no number, which falls
    // back to shade 0.
    EXPECT_EQ(meshes.get(post->parts[1].mesh)->colours.front(),
              linear_colour(zandrel_content::colors::component_rgb("post", 0)));

    const auto bare =
        PropTemplate::create(manifest("mist", {outlined(component("veil", 0, false), false)}), meshes);
    // A stroke without an outline does not count as something to draw, so this manifest is
    // refused.
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().text(), "prop 'mist' has nothing to draw");
}

TEST(TessaryProp, InstancesShareTheTemplatesMeshes) {
    engine::World world;
    engine::AssetStore<engine::Mesh> meshes;
    engine::AssetStore<engine::ColourMaterial> materials;
    const auto tree = PropTemplate::create(
        manifest("tree", {outlined(component("trunk", 0)), outlined(component("crown", 1))}), meshes);
    ASSERT_TRUE(tree);
    const auto fill = materials.add({}), contour = materials.add({});
    const engine::Entity parent = world.spawn();
    auto commands = world.commands();
    // Spawning only queues commands; the parent's child list can be read once the flush has
    // applied them.
    tree->spawn(commands, parent, fill, contour);
    tree->spawn(commands, parent, fill, contour);
    world.flush();
    const auto& children = world.get<engine::Children>(parent)->entities;
    ASSERT_EQ(children.size(), 8u);
    // Two instances of four parts make eight children, yet the store keeps the four meshes made by
    // create.
    EXPECT_EQ(meshes.size(), 4u);
    // Children 0 to 3 belong to the first instance and 4 to 7 to the second, so 5 and 1 are the
    // same part, the trunk's outline.
    EXPECT_EQ(world.get<engine::Mesh2d>(children[5])->mesh, world.get<engine::Mesh2d>(children[1])->mesh);
    EXPECT_EQ(world.get<engine::ColourMaterial2d>(children[1])->material, contour);
    EXPECT_EQ(world.get<engine::Transform>(children[7])->translation.z, 0.011f);
}

TEST(TessaryProp, EmbeddedTreeBuilds) {
    auto content = zandrel_content::manifest::RuntimeContent::load_embedded();
    ASSERT_TRUE(content);
    const auto* tree = content->prop("tree");
    // The pointer is checked here because it is dereferenced for create below.
    ASSERT_NE(tree, nullptr);
    engine::AssetStore<engine::Mesh> meshes;
    const auto built = PropTemplate::create(*tree, meshes);
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_FALSE(built->parts.empty());
}

}  // namespace

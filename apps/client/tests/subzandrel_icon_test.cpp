// Object icons, icon geometry and the merged icon mesh of the Overworld.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "tessary_fixtures.hpp"
#include "zandrel_client/subzandrel/object_icon.hpp"

namespace {

using namespace tessary_fixtures;
using namespace zandrel_client::subzandrel;
namespace colors = zandrel_content::colors;

// Starts inside out, with the low corner above the high one, so the first point sets both corners.
// With no points it stays inside out.
struct Extent {
    glm::vec2 lo{1e9f, 1e9f};
    glm::vec2 hi{-1e9f, -1e9f};
};
Extent extent_of(const std::vector<glm::vec2>& points) {
    Extent e;
    for (const glm::vec2 p : points) {
        e.lo = glm::min(e.lo, p);
        e.hi = glm::max(e.hi, p);
    }
    return e;
}

// The scale is 0.86 divided by the larger side, and the shape is centred on its own bounds. For
// the square from (3, 1) to (5, 2) that is 0.86 / 2 = 0.43, so it spans 0.86 by 0.43. The vertical
// line shows that one side may be zero as long as the other is not.
TEST(SubzandrelIcon, CentresAndScalesTheLargerSideAndShadesByLayer) {
    struct Case {
        const char* what;
        RuntimeMesh mesh;
        glm::vec2 lo, hi;
    };
    const std::vector<Case> cases{
        {"2 x 1 m", square(3.0f, 1.0f, 5.0f, 2.0f), {-0.43f, -0.215f}, {0.43f, 0.215f}},
        {"vertical line",
         {{{1.0f, 0.0f}, {1.0f, 2.0f}, {1.0f, 1.0f}}, {0, 1, 2}},
         {0.0f, -0.43f},
         {0.0f, 0.43f}},
    };
    for (const Case& c : cases) {
        RuntimeComponent only = component("only", 0);
        // Replaces the fixture's unit square, so that the sizes in the table take effect.
        only.mesh = c.mesh;
        const auto icon = ObjectIcon::from_manifest(manifest("thing", {only}), "thing");
        ASSERT_TRUE(icon) << c.what;
        const Extent e = extent_of(icon->positions);
        EXPECT_NEAR(e.lo.x, c.lo.x, 1e-6f) << c.what;
        EXPECT_NEAR(e.lo.y, c.lo.y, 1e-6f) << c.what;
        EXPECT_NEAR(e.hi.x, c.hi.x, 1e-6f) << c.what;
        EXPECT_NEAR(e.hi.y, c.hi.y, 1e-6f) << c.what;
    }

    // Equal layers keep manifest order: "b" is second and gets shade 1; the contour-only one adds nothing.
    RuntimeComponent outline_only = component("line", -5, false);
    // Its layer of -5 would sort before the others. If it took a shade, "a" would no longer get
    // shade 0.
    outline_only.contour_stroke_mesh = square_outline();
    // The manifest is called "two" but the icon is asked for as "rock", and the colours checked
    // below come from the name passed in.
    const auto icon = ObjectIcon::from_manifest(
        manifest("two", {component("a", 2), component("b", 2), outline_only}), "rock");
    ASSERT_TRUE(icon);
    // Two squares of four corners each, with one colour for each corner.
    ASSERT_EQ(icon->colors.size(), 8u);
    EXPECT_EQ(icon->colors[0], linear_colour(colors::component_rgb("rock", 0)));
    EXPECT_EQ(icon->colors[4], linear_colour(colors::component_rgb("rock", 1)));
    // The first square uses six indices, so index 6 opens the second one. It is shifted by the
    // four corners already present, or "b" would be drawn over "a".
    EXPECT_EQ(icon->indices[6], 4u);
}

TEST(SubzandrelIcon, RefusesAssetsWithoutDrawableArea) {
    RuntimeComponent point = component("dot", 0);
    // All three points coincide, so both sides are zero and there is nothing to divide 0.86 by.
    point.mesh = RuntimeMesh{{{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}, {0, 1, 2}};
    RuntimeComponent stroke_only = component("ring", 0, false);
    stroke_only.contour_stroke_mesh = square_outline();
    struct Case {
        RuntimeComponent component;
        const char* icon_error;
        const char* geometry_error;
    };
    // Both builders refuse the same assets but word it differently. Callers log these texts, so
    // they are compared in full.
    for (const Case& c : {Case{point, "object 'pebble' has no area", "icon Asset has no area"},
                          Case{stroke_only, "object 'pebble' has nothing to draw",
                               "terrain asset 'pebble' has no visible fill mesh"}}) {
        const auto m = manifest("pebble", {c.component});
        const auto icon = ObjectIcon::from_manifest(m, "pebble");
        ASSERT_FALSE(icon);
        EXPECT_EQ(icon.error().text(), c.icon_error);
        // Unlike ObjectIcon, this one is given no separate name; its message takes the name from
        // the manifest.
        const auto geometry = IconGeometry::from_manifest(m);
        ASSERT_FALSE(geometry);
        EXPECT_EQ(geometry.error().text(), c.geometry_error);
    }
}

TEST(SubzandrelIcon, GeometryPlacesContourWithTheFillAndDropsAMissingOne) {
    RuntimeComponent body = component("body", 0);
    // Two units wide, so the fill's centre (1, 1) and scale 0.43 differ from those of the unit
    // fixture, and a contour left unplaced would show.
    body.mesh = square(0.0f, 0.0f, 2.0f, 2.0f);
    body.contour_stroke_mesh = square_outline();
    const auto outlined = IconGeometry::from_manifest(manifest("box", {body}));
    ASSERT_TRUE(outlined);
    ASSERT_TRUE(outlined->contour);
    // The contour's corner (0, 0.01) of a 2 m square is placed like the fill: centre (1, 1), scale 0.43.
    EXPECT_NEAR(outlined->contour->points[0].x, -0.43f, 1e-6f);
    // The contour's y of 0.01 becomes -0.99 * 0.43 = -0.4257, just inside the fill's edge at
    // -0.43.
    EXPECT_NEAR(outlined->contour->points[0].y, (0.01f - 1.0f) * 0.43f, 1e-6f);
    // The stroke mesh is still there; the cleared flag alone has to be enough to leave the contour
    // out.
    body.contour_stroke_mesh->has_outline = false;
    const auto plain = IconGeometry::from_manifest(manifest("box", {body}));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contour);
}

TEST(SubzandrelIcon, BuilderMergesRectanglesAndIcons) {
    ObjectMeshBuilder builder;
    builder.push_rectangle(2.0f, 3.0f, 1.0f, 1.0f, {255, 0, 0});
    // The first two arguments are the lower left corner, and the corners run counter-clockwise
    // from it.
    EXPECT_EQ(builder.positions, (std::vector<glm::vec2>{{2, 3}, {3, 3}, {3, 4}, {2, 4}}));
    builder.push_rectangle(0.0f, 0.0f, 1.0f, 1.0f, {0, 0, 0});
    // Each rectangle is two triangles over four corners; the second one's indices start at 4,
    // after the corners of the first.
    EXPECT_EQ(builder.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // Pure red is the same before and after conversion to linear colour, so the expected value
    // needs no conversion.
    EXPECT_EQ(builder.colors[0], glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));

    const ObjectIcon icon{{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, {3, glm::vec4(0.5f)}, {0, 1, 2}};
    builder.push_icon(icon, 10.0f, 20.0f);
    // Two rectangles fill positions 0 to 7, so the icon starts at 8. Position 9 is its second
    // point, (1, 0), moved by (10, 20).
    EXPECT_EQ(builder.positions[9], glm::vec2(11.0f, 20.0f));
    EXPECT_EQ(std::vector<std::uint32_t>(builder.indices.end() - 3, builder.indices.end()),
              (std::vector<std::uint32_t>{8, 9, 10}));

    // Building twice shows that build() copies the collected data and leaves the builder usable.
    const engine::Mesh first = builder.build(), second = builder.build();
    EXPECT_EQ(first.positions, second.positions);
    EXPECT_EQ(first.colours, builder.colors);
    EXPECT_TRUE(first.validate());
}

TEST(SubzandrelIcon, LooksUpPropsThenTerrainAndLogsOnlyUndrawableOnes) {
    zandrel_content::manifest::RuntimeContent content;
    // "rock" exists only among the terrain and "smoke" only among the props, so both places have
    // to be searched.
    content.terrain_manifests.emplace("rock", manifest("rock", {component("stone", 0)}));
    content.prop_manifests.emplace("smoke", manifest("smoke", {component("puff", 0, false)}));
    engine::log::Capture capture;
    EXPECT_TRUE(object_icon(content, "rock"));
    EXPECT_FALSE(object_icon(content, "nothing"));
    // Neither a success nor an unknown name may log; the caller sees only an empty result for the
    // latter.
    EXPECT_TRUE(capture.records().empty());
    EXPECT_FALSE(object_icon(content, "smoke"));
    ASSERT_EQ(capture.records().size(), 1u);
    const auto& record = capture.records()[0];
    // Debug and not Error, because the object is still drawn, as a square. prop_icon reports the
    // same kind of failure as an Error.
    EXPECT_EQ(record.level, engine::log::Level::Debug);
    EXPECT_EQ(record.target, "zandrel_client::subzandrel");
    EXPECT_EQ(record.message, "an object has no geometry yet, drawn as a square");
    EXPECT_EQ(record.fields, (std::vector<engine::log::Field>{
                                 {"asset_key", "smoke"}, {"error", "object 'smoke' has nothing to draw"}}));
}

TEST(SubzandrelIcon, PropIconsComeFromTheLibrarysPropsAndLogFailures) {
    zandrel_content::manifest::RuntimeContent content;
    content.prop_manifests.emplace("ankh", manifest("ankh", {component("loop", 0)}));
    content.prop_manifests.emplace("fog", manifest("fog", {component("veil", 0, false)}));
    const zandrel_client::tessary::CharacterAssetLibrary library{content};
    engine::log::Capture capture;
    const auto ankh = prop_icon(library, "ankh");
    ASSERT_TRUE(ankh);
    // The fixture's square keeps its four corners; only their positions are scaled.
    EXPECT_EQ(ankh->fill.points.size(), 4u);
    EXPECT_FALSE(prop_icon(library, "missing"));
    // A missing prop is silent, which is why an Ankh without a manifest leaves no error line.
    EXPECT_TRUE(capture.records().empty());
    EXPECT_FALSE(prop_icon(library, "fog"));
    ASSERT_EQ(capture.records().size(), 1u);
    // A prop that exists but cannot be drawn is an error here, and the field names the asset that
    // failed.
    EXPECT_EQ(capture.records()[0].level, engine::log::Level::Error);
    EXPECT_EQ(capture.records()[0].message, "cannot build a tile icon");
    EXPECT_EQ(capture.records()[0].fields,
              (std::vector<engine::log::Field>{{"asset_key", "fog"},
                                               {"error", "terrain asset 'fog' has no visible fill mesh"}}));

    // Scaled parts keep their indices and take their paper coordinates from the scaled points.
    const engine::Mesh halo =
        zandrel_client::tessary::repeated_parts(ankh->fill.points, ankh->fill.indices, 2.0f);
    EXPECT_EQ(halo.indices, ankh->fill.indices);
    // The points are scaled about the origin. An icon is centred there, so the enlarged copy
    // stands out equally on opposite sides.
    EXPECT_EQ(halo.positions[0], glm::vec3(ankh->fill.points[0] * 2.0f, 0.0f));
}

TEST(SubzandrelIcon, SpawnsOneWhiteOpaqueEntityOnTheOverworldLayer) {
    engine::World world;
    engine::AssetStore<engine::Mesh> meshes;
    engine::AssetStore<engine::ColourMaterial> materials;
    const ObjectIcon icon{{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, {3, glm::vec4(0.5f)}, {0, 1, 2}};
    auto commands = world.commands();
    const auto spawned = spawn_object_icon(commands, icon, -9.8f, meshes, materials);
    // The spawn is only queued in the commands; before this flush the returned entity has no
    // components to read.
    world.flush();
    ASSERT_EQ(spawned.size(), 1u);
    const engine::Entity e = spawned[0];
    EXPECT_EQ(world.get<engine::Transform>(e)->translation, glm::vec3(0.0f, 0.0f, -9.8f));
    // Only bit 1 is set, which is the layer the Overworld camera draws.
    EXPECT_EQ(world.get<engine::LayerMask>(e)->bits, std::uint64_t{1} << 1);
    const auto* material = materials.get(world.get<engine::ColourMaterial2d>(e)->material);
    ASSERT_NE(material, nullptr);
    // The material stays white and untextured because the colours travel with the mesh's vertices,
    // as the last check confirms.
    EXPECT_EQ(material->colour, engine::Colour::white());
    EXPECT_EQ(material->alpha_mode, engine::AlphaMode::Opaque);
    EXPECT_FALSE(material->texture);
    EXPECT_EQ(meshes.get(world.get<engine::Mesh2d>(e)->mesh)->colours, icon.colors);
}

}  // namespace

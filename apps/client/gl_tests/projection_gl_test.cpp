// Projection-depth materials drawn by the real renderer: layers decide what is in front, an untextured
// material shows its colour, and replacing a texture lets go of the old image.
#include "engine/ecs/ecs.hpp"
#include "material_scene.hpp"
#include "zandrel_client/projection/projection_depth.hpp"

#include <string>
#include <utility>
#include <vector>

namespace {

using engine::Colour;
using material_gl_test::MaterialScene;
using material_gl_test::near_pixel;
using material_gl_test::Pixel;
using zandrel_client::projection::ProjectionDepthMaterial;
using zandrel_client::projection::ProjectionDepthMaterial2d;
using zandrel_client::projection::ProjectionDepthPresentationPlugin;

// Scene whose plugin gives each entity with a ProjectionDepthMaterial2d the CustomMaterial2d that
// the renderer draws. That happens during a frame, so tests run frame() before they look at pixels
// or at the derived component.
struct ProjectionDepthDrawing : MaterialScene {
    void SetUp() override {
        MaterialScene::SetUp();
        app.add_plugins(ProjectionDepthPresentationPlugin{});
    }
    // Spawns a rectangle whose x and y come from the mesh alone; the transform carries nothing but
    // `entity_z`. The handles go straight into the components, so the entity is what keeps mesh
    // and material alive.
    engine::Entity part(glm::vec2 min, glm::vec2 max, float entity_z, ProjectionDepthMaterial material) {
        return world().spawn_with(
            engine::Mesh2d{store<engine::Mesh>().add(rect_mesh(min, max))},
            ProjectionDepthMaterial2d{store<ProjectionDepthMaterial>().add(std::move(material))},
            engine::Transform::from_xyz(0, 0, entity_z));
    }
};

// Three overlapping rectangles whose entity z runs against their layers, so sorting by z would
// give a different picture: red has z 50 and authored layer 0.01, green z 0 and 0.02, blue z −80
// and 0.0 but presentation layer 3 instead of 2.
TEST_F(ProjectionDepthDrawing, AuthoredLayerDecidesOverTheEntitysOwnDepth) {
    // The red part sits far nearer by its entity z, the green one higher by its authored layer.
    part({-60, -40}, {20, 40}, 50.0f,
         ProjectionDepthMaterial::from_color(Colour::linear(1, 0, 0), 0.01f, 2, 0));
    part({-20, -40}, {60, 40}, 0.0f,
         ProjectionDepthMaterial::from_color(Colour::linear(0, 1, 0), 0.02f, 2, 0));
    // A presentation layer above both wins whatever its authored layer.
    part({-5, -5}, {5, 5}, -80.0f, ProjectionDepthMaterial::from_color(Colour::linear(0, 0, 1), 0.0f, 3, 0));
    frame();
    const engine::CapturedImage shot = picture();
    // Red alone covers x = −40, red and green share −20 to 20, green alone covers 40, and all
    // three meet at the centre. Exact equality is possible because channels of 0 and 1 are the
    // same in linear light and in sRGB.
    EXPECT_EQ(at(shot, -40, 20), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(shot, 10, 20), (Pixel{0, 255, 0, 255})) << "overlap goes to the higher authored layer";
    EXPECT_EQ(at(shot, 40, 20), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(shot, 0, 0), (Pixel{0, 0, 255, 255}));
}

TEST_F(ProjectionDepthDrawing, ShaderBlockHasTheOffsetsTheBytesAreWrittenAt) {
    // The part is spawned only so that a material gets built; its colour and place don't matter.
    const engine::Entity e =
        part({-5, -5}, {5, 5}, 0.0f, ProjectionDepthMaterial::from_color(Colour::white(), 0, 0, 0));
    frame();
    const auto* drawn = world().get<engine::CustomMaterial2d>(e);
    ASSERT_NE(drawn, nullptr);
    const auto offsets = engine::material_block_offsets(world(), drawn->material);
    ASSERT_TRUE(offsets.has_value()) << offsets.error();
    // The members follow one another without gaps: 16 bytes of colour, two pairs of 8 bytes, then
    // single values of 4 bytes from 32 to 52, which leaves the padding at 56. Adding or moving a
    // member means changing this table together with the code that writes the bytes.
    const std::vector<std::pair<std::string, int>> table{{"color", 0},
                                                         {"deformation_offset", 16},
                                                         {"deformation_pivot", 24},
                                                         {"deformation_extent", 32},
                                                         {"authored_layer", 36},
                                                         {"presentation_layer", 40},
                                                         {"projection_depth_meters", 44},
                                                         {"geometric_depth_scale", 48},
                                                         {"geometric_depth_bias", 52},
                                                         {"padding", 56}};
    // A shorter list would be indexed past its end in the loop, so a different length stops the
    // test here. The loop then checks the order as well as the names.
    ASSERT_EQ(offsets->size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ((*offsets)[i].name, table[i].first);
        EXPECT_EQ((*offsets)[i].offset, table[i].second) << table[i].first;
    }
}

TEST_F(ProjectionDepthDrawing, UntexturedShowsItsColourAndATextureTintsIt) {
    part({-100, -40}, {-10, 40}, 0.0f,
         ProjectionDepthMaterial::from_color(Colour::srgb(41 / 255.0f, 128 / 255.0f, 230 / 255.0f), 0, 0, 0));
    // Tinted with white, the texture should come out as it went in: 128 is decoded to linear light
    // and encoded again, and the tolerance of 1 below allows for rounding.
    const auto half_red = store<engine::Image>().add(
        engine::Image::filled(2, 2, 255, 128, 0, 255, engine::ImageEncoding::Srgb));
    part({10, -40}, {100, 40}, 0.0f,
         ProjectionDepthMaterial::from_color(Colour::white(), 0, 0, 0).with_texture(half_red));
    frame();
    const engine::CapturedImage shot = picture();
    EXPECT_TRUE(near_pixel(at(shot, -50, 0), {41, 128, 230, 255}, 1));
    EXPECT_TRUE(near_pixel(at(shot, 50, 0), {255, 128, 0, 255}, 1));
}

TEST_F(ProjectionDepthDrawing, ReplacingTheTextureReleasesTheFirstImage) {
    auto& images = store<engine::Image>();
    auto first = images.add(engine::Image::filled(1, 1, 0, 0, 255, 255));
    auto second = images.add(engine::Image::filled(1, 1, 0, 255, 0, 255));
    // The id is kept because `first` is moved into the material next, which leaves the material as
    // the only holder of that image.
    const engine::AssetId first_id = first.id();
    auto material_handle = store<ProjectionDepthMaterial>().add(
        ProjectionDepthMaterial::from_color(Colour::white(), 0, 0, 0).with_texture(std::move(first)));
    const engine::Entity e =
        world().spawn_with(engine::Mesh2d{store<engine::Mesh>().add(rect_mesh({-50, -50}, {50, 50}))},
                           ProjectionDepthMaterial2d{material_handle});
    frame();
    EXPECT_EQ(at(picture(), 0, 0), (Pixel{0, 0, 255, 255}));
    // Baseline for the swap: the new texture adds one and the old one must go, so the count has to
    // come out the same.
    const std::size_t textures_drawn = engine::gpu_stats(world()).textures;

    // `m` refers into the store and must not be used once the slot is removed further down.
    // Assigning the new material drops the old texture handle, while `second` is copied and stays
    // held by the test as well.
    ProjectionDepthMaterial& m = *store<ProjectionDepthMaterial>().get_mut(material_handle);
    m = m.with_texture(second);
    frame();
    EXPECT_EQ(at(picture(), 0, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_FALSE(images.contains(first_id)) << "the first image has no holder left";
    EXPECT_EQ(engine::gpu_stats(world()).textures, textures_drawn);

    // Emptying the material's slot stops the drawing although the entity still names it.
    store<ProjectionDepthMaterial>().remove(material_handle);
    frame();
    // Opaque black is the clear colour, so nothing was drawn over it.
    EXPECT_EQ(at(picture(), 0, 0), (Pixel{0, 0, 0, 255}));

    // The last holders go one by one: the test's two handles, then the entity with its components.
    // The frames after that give the stores time to drop what is no longer held, including the
    // CustomMaterial derived from the removed material.
    second = {};
    material_handle = {};
    world().despawn(e);
    frame();
    frame();
    EXPECT_EQ(images.size(), 0u);
    EXPECT_EQ(store<ProjectionDepthMaterial>().size(), 0u);
    EXPECT_EQ(store<engine::CustomMaterial>().size(), 0u);
}

}  // namespace

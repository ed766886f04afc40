// The Overworld ground through the pass, drawn by the real renderer: the reduced image keeps the picture's
// colours, and the grid lies on the tile edges at the screen's resolution.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../tests/ground_reference.hpp"
#include "engine/ecs/ecs.hpp"
#include "material_scene.hpp"
#include "zandrel_client/ground/ground_mesh.hpp"
#include "zandrel_client/ground_pass/ground_pass.hpp"

namespace {

using material_gl_test::MaterialScene;
using namespace zandrel_client::ground;
using namespace zandrel_client::ground_pass;

constexpr float kTilesHigh = 12.0f;  // the view stays inside the 23 × 13 tiles of the room

struct GroundThroughPass : MaterialScene {
    glm::vec2 centre{111.5f, 106.5f};  // room (0, 0)

    void SetUp() override {
        MaterialScene::SetUp();
        app.add_plugins(GroundPlugin{});
        app.add_plugins(GroundPassPlugin{});
        app.insert_resource(
            zandrel_client::subzandrel::ActiveView{{}, {}, {zandrel_world_data::subworld::SubworldId{1}}});
        // One-colour textures: blades of a darker green than the wash, rank 0.5.
        const std::uint8_t texels[6][4] = {{197, 159, 101, 255}, {54, 110, 63, 255}, {128, 120, 0, 255},
                                           {59, 117, 49, 255},   {36, 83, 54, 255},  {64, 120, 0, 255}};
        for (std::size_t i = 0; i < 6; ++i) {
            const bool linear = i == 2 || i == 5;
            engine::Image image =
                engine::Image::filled(1, 1, texels[i][0], texels[i][1], texels[i][2], texels[i][3],
                                      linear ? engine::ImageEncoding::Linear : engine::ImageEncoding::Srgb);
            image.sampler.address = engine::AddressMode::Repeat;
            store<engine::Image>().insert(ground_texture(static_cast<GroundTexture>(i)), std::move(image));
        }
        // The scene's camera becomes the presentation camera, framing the Overworld layer.
        for (auto [e, render_camera, projection, transform] :
             world()
                 .query<engine::Entity, engine::Mut<engine::RenderCamera>,
                        engine::Mut<engine::OrthoProjection>, engine::Mut<engine::Transform>>()) {
            render_camera->viewport = engine::Viewport{{0u, 0u}, {W, H}};
            projection->extent = engine::ViewExtent::Height(kTilesHigh);
            *transform = engine::Transform::from_xyz(centre.x, centre.y, 0.0f);
            world().insert(e, zandrel_client::presentation::PresentationCamera{});
            world().insert(e, engine::LayerMask::of({1}));
        }
    }
    void room(const GroundKey& key) {
        const GroundMaterials materials = GroundMaterials::create(store<GroundMaterial>());
        const GroundMeshes meshes = build_ground(key, store<engine::Mesh>());
        engine::Commands commands = world().commands();
        spawn_ground(commands, 100.0f, 100.0f, meshes, materials, engine::LayerMask::of({1}));
        world().flush();
    }
    static glm::vec3 mean(const engine::CapturedImage& image) {
        glm::dvec3 sum{0.0};
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint8_t* p = image.at(x, y);
                sum += glm::dvec3(p[0], p[1], p[2]);
            }
        return glm::vec3(sum / static_cast<double>(image.width * image.height));
    }
};

TEST_F(GroundThroughPass, ReducedImageKeepsTheMeanColour) {
    room(GroundKey::of_room(0, 0));
    world().resource<GroundPass>()->scale = 1.0f;
    frame();
    frame();
    const glm::vec3 full = mean(picture());
    ASSERT_EQ(world().resource<GroundPass>()->size, glm::uvec2(W, H));

    world().resource<GroundPass>()->scale = 0.67f;
    frame();
    frame();
    const glm::vec3 reduced = mean(picture());
    const glm::uvec2 size = target_size({W, H}, 0.67f);
    EXPECT_EQ(world().resource<GroundPass>()->size, size);
    const auto drawn = engine::capture_image(world(), world().resource<GroundPass>()->image);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    EXPECT_EQ(drawn->width, size.x);

    for (int c = 0; c < 3; ++c) EXPECT_NEAR(reduced[c], full[c], 4.0f) << "channel " << c;
    EXPECT_GT(full.g, full.r) << "a green ground, not the clear colour";
}

TEST_F(GroundThroughPass, GridLinesLieOnTileEdges) {
    room(GroundKey{std::vector<GrassStage>(39 * 29, 6), {0, 0}});  // one colour everywhere
    frame();
    frame();
    const engine::CapturedImage shot = picture();
    const float pixels_per_tile = H / kTilesHigh;
    // Along the middle row (half a tile from any horizontal edge), pixels whose centre is within 0.6 pixel of
    // a vertical tile edge are darker, and pixels well inside a tile all show the plain ground.
    const std::uint32_t row = H / 2;
    std::vector<int> inside, edge;
    for (std::uint32_t x = 0; x < W; ++x) {
        const float world_x = centre.x + (static_cast<float>(x) + 0.5f - W / 2.0f) / pixels_per_tile;
        const float to_edge = std::abs(world_x - std::round(world_x)) * pixels_per_tile;
        const std::uint8_t* p = shot.at(x, row);
        const int brightness = p[0] + p[1] + p[2];
        if (to_edge <= 0.6f) edge.push_back(brightness);
        if (to_edge >= 4.0f) inside.push_back(brightness);
    }
    ASSERT_GE(edge.size(), 12u);
    ASSERT_FALSE(inside.empty());
    const auto [low, high] = std::minmax_element(inside.begin(), inside.end());
    EXPECT_LE(*high - *low, 3) << "the ground between the lines is one colour";
    for (const int b : edge) EXPECT_LT(b, *low - 20) << "a line is clearly darker";

    // Every pixel of the row is the plain ground with the grid colour blended over it by the reference's
    // coverage (opacity 0.4, 3 pixels wide).
    const std::uint8_t* plain = shot.at(W / 2, row);
    const glm::vec3 ground{engine::srgb_to_linear(plain[0] / 255.0f),
                           engine::srgb_to_linear(plain[1] / 255.0f),
                           engine::srgb_to_linear(plain[2] / 255.0f)};
    const float world_y = centre.y + (H / 2.0f - static_cast<float>(row) - 0.5f) / pixels_per_tile;
    for (std::uint32_t x = 0; x < W; ++x) {
        const glm::vec2 place{centre.x + (static_cast<float>(x) + 0.5f - W / 2.0f) / pixels_per_tile,
                              world_y};
        const float alpha =
            0.4f * ground_reference::grid_line(3.0f, place, glm::vec2(1.0f / pixels_per_tile));
        const glm::vec3 want = glm::mix(ground, glm::vec3(0.02f, 0.05f, 0.015f), alpha);
        const std::uint8_t* p = shot.at(x, row);
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(p[c], static_cast<double>(std::lround(engine::linear_to_srgb(want[c]) * 255.0f)), 2)
                << "column " << x;
    }
}

}  // namespace

// Targets: letterboxed viewports, image targets seen through sprites, multisampling, and the scene picture
// written as a PNG for a human to look at.
#include "gl_fixture.hpp"

#include <glm/gtc/quaternion.hpp>

#include <filesystem>
#include <set>

namespace {

using engine::Colour;
using render_gl_test::GlScene;
using render_gl_test::Pixel;

using Targets = GlScene;

// The encoded bytes of the clear colour that letterbox sets. The two must change together, because
// the tests compare pixels exactly.
constexpr Pixel kBars{51, 102, 153, 255};

// Leaves bars on all sides of the main camera's view: the viewport covers columns 6 to 1017 and
// rows 34 to 604.
void letterbox(GlScene& s) {
    auto camera = s.world().get_mut<engine::RenderCamera>(s.camera);
    camera->viewport = engine::Viewport{{6, 34}, {1012, 571}};
    camera->clear = {engine::ClearConfig::Mode::Custom,
                     Colour::srgb(51 / 255.0f, 102 / 255.0f, 153 / 255.0f)};
    // The extent equals the viewport's size in pixels, so at scale 1 one world unit is one pixel
    // and nothing is stretched.
    s.world().get_mut<engine::OrthoProjection>(s.camera)->extent = engine::ViewExtent::Size(1012, 571);
    // Covers more than the view, so every viewport pixel is white.
    engine::Sprite sprite;
    sprite.custom_size = glm::vec2(4000, 4000);
    // z = -1 keeps the white backdrop behind shapes that a test adds at z = 0 or above.
    s.world().spawn_with(sprite, engine::Transform::from_xyz(0, 0, -1));
}

TEST_F(Targets, ViewportIsMeasuredFromTheTopAndTheBarsShowTheClearColour) {
    letterbox(*this);
    frame();
    const auto shot = picture();
    struct Case {
        std::uint32_t x, y;
        Pixel expected;
    };
    const Pixel white{255, 255, 255, 255};
    // The cases sit on both sides of each edge, so an error of one pixel fails: 6 + 1012 = 1018 is
    // the first bar column on the right, and 34 + 571 = 605 the first bar row below.
    for (const Case& c : {Case{5, 300, kBars}, Case{6, 300, white}, Case{1017, 300, white},
                          Case{1018, 300, kBars}, Case{500, 33, kBars}, Case{500, 34, white},
                          Case{500, 604, white}, Case{500, 605, kBars}, Case{500, 639, kBars}})
        EXPECT_EQ(px(shot, c.x, c.y), c.expected) << c.x << ", " << c.y;
    // 640 − 34 − 571 = 35 rows below the viewport.
    int bottom = 0;
    // The test runs before the decrement, so the unsigned y goes from H - 1 down to 0 and the loop
    // ends there.
    for (std::uint32_t y = H; y-- > 0 && px(shot, 500, y) == kBars;) ++bottom;
    EXPECT_EQ(bottom, 35);
}

struct ImageTarget {
    engine::AssetHandle<engine::Image> image;
};

// A 64 × 64 image drawn by its own camera: red upper half, blue lower half in that camera's world.
ImageTarget draw_into_image(GlScene& s) {
    ImageTarget t{s.store<engine::Image>().add(engine::Image::target(64, 64))};
    engine::OrthoProjection p;
    p.extent = engine::ViewExtent::Size(64, 64);
    engine::RenderCamera camera;
    // Cameras draw in ascending order, so -1 fills the image before a camera of order 0 shows it
    // through a sprite in the same frame.
    camera.order = -1;
    camera.target = engine::RenderTarget::to_image(t.image);
    // With a 64-unit extent this camera sees x from 968 to 1032, away from the main view, and
    // shares layer 3 with the halves.
    s.world().spawn_with(camera, p, engine::Transform::from_xyz(1000, 0, 0), engine::LayerMask::of({3}));
    auto half = [&](float y0, float y1, Colour c) {
        const engine::Entity e = s.rect({-32, y0}, {32, y1}, 0.0f, c);
        // The x range is symmetric about 0, so overwriting x moves the half under the camera and
        // leaves its height alone.
        s.world().get_mut<engine::Transform>(e)->translation.x = 1000;
        s.world().insert(e, engine::LayerMask::of({3}));
    };
    half(0, 32, Colour::linear(1, 0, 0));
    half(-32, 0, Colour::linear(0, 0, 1));
    return t;
}

TEST_F(Targets, ImageTargetSpriteKeepsItsTopUp) {
    const ImageTarget t = draw_into_image(*this);
    engine::Sprite sprite;
    sprite.image = t.image;
    sprite.custom_size = glm::vec2(200, 200);
    world().spawn_with(sprite, engine::Transform{});
    frame();
    const auto shot = picture();
    // Picture rows count downwards while world y points up. The sprite reaches 100 pixels each
    // way, so 50 lands mid-half, clear of the seam.
    EXPECT_EQ(px(shot, W / 2, H / 2 - 50), (Pixel{255, 0, 0, 255})) << "upper half";
    EXPECT_EQ(px(shot, W / 2, H / 2 + 50), (Pixel{0, 0, 255, 255})) << "lower half";
    // Reading the texels directly catches an image that is drawn upside down and then sampled
    // upside down, which would look right through the sprite.
    const auto texels = engine::capture_image(world(), t.image);
    ASSERT_TRUE(texels.has_value()) << texels.error();
    EXPECT_EQ(px(*texels, 10, 0), (Pixel{255, 0, 0, 255})) << "texel row 0 is the view's top, like a PNG";
}

// Distinct red values of the whole picture: a red shape on black has two without multisampling.
std::size_t distinct_reds(GlScene& s, std::uint32_t samples) {
    // The sample count stays set on the camera after the call.
    s.world().get_mut<engine::RenderCamera>(s.camera)->msaa_samples = samples;
    s.frame();
    const auto shot = s.picture();
    std::set<int> reds;
    for (std::size_t i = 0; i < shot.rgba.size(); i += 4) reds.insert(shot.rgba[i]);
    return reds.size();
}

TEST_F(Targets, MultisamplingSmoothsEdgesAndUnsupportedCountsFallBackWithOneLogLine) {
    const engine::Entity diamond = rect({-100, -100}, {100, 100}, 0.0f, Colour::linear(1, 0, 0));
    // The tilt makes the edges cut through pixels; edges along the pixel grid could show no
    // intermediate reds.
    world().get_mut<engine::Transform>(diamond)->rotation = glm::angleAxis(0.5f, glm::vec3(0, 0, 1));
    EXPECT_EQ(distinct_reds(*this, 1), 2u) << "off: the edge has two values";
    EXPECT_GT(distinct_reds(*this, 4), 2u) << "4 samples give intermediate edge pixels";
    engine::log::Capture log;
    EXPECT_GT(distinct_reds(*this, 8), 2u) << "8 still draws, with what the driver gives";
    // A second frame at the same count shows that the fallback is logged once, not once per frame.
    distinct_reds(*this, 8);
    std::size_t lines = 0;
    for (const auto& r : log.records())
        if (r.message.find("8 samples requested") != std::string::npos) ++lines;
    GLint max = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max);
    // The expected count depends on the driver: a maximum of 4 gives one line over the two frames,
    // 8 or more gives none.
    EXPECT_EQ(lines, max >= 8 ? 0u : 1u);
}

TEST_F(Targets, ScenePictureIsWrittenForInspection) {
    letterbox(*this);
    const ImageTarget t = draw_into_image(*this);
    // Layered meshes: a fill, its outline a step nearer, a blended glass over both.
    rect({-300, -150}, {-100, 50}, 1.0f, Colour::srgb(0.9f, 0.6f, 0.2f));
    // With the default near and far, depth goes from 1001 / 2000 = 0.5005 to 0.5005005, so the
    // picture shows whether so small a step still separates the layers.
    rect({-305, 45}, {-95, 55}, 1.001f, Colour::srgb(0.1f, 0.1f, 0.1f));
    rect({-250, -100}, {-50, 100}, 2.0f, Colour::linear(0.2f, 0.8f, 0.3f, 0.5f));
    engine::Sprite sprite;
    sprite.image = t.image;
    sprite.custom_size = glm::vec2(160, 160);
    world().spawn_with(sprite, engine::Transform::from_xyz(200, 0, 3));
    frame();
    const auto shot = picture();
    const auto path = (std::filesystem::temp_directory_path() / "quillmere_render_scene.png").string();
    const auto saved = engine::save_png(shot, path);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    std::printf("scene picture: %s\n", path.c_str());
    // Row 620 lies below the viewport, which ends at row 604. The layers themselves are left to
    // the eye.
    EXPECT_EQ(px(shot, 200, 620), kBars);
}

}  // namespace

// Depth, blending and colour encoding of the world passes, read back as pixels.
#include "gl_fixture.hpp"

namespace {

using engine::Colour;
using render_gl_test::GlScene;
using render_gl_test::Pixel;

using Passes = GlScene;

TEST_F(Passes, NearerOpaqueWinsWhateverTheSpawnOrder) {
    for (bool near_first : {false, true}) {
        // The quads of the round before would still be drawn, so they go first. The camera has no
        // Mesh2d and stays.
        for (auto [e] : world().query<engine::Entity, engine::With<engine::Mesh2d>>()) world().despawn(e);
        auto spawn_far = [&] { rect({-100, -100}, {100, 100}, 1.0f, Colour::linear(1, 0, 0)); };
        // Larger z is nearer to the camera. The gap of 0.001 also checks that the depth buffer can
        // tell such close layers apart.
        auto spawn_near = [&] { rect({-50, -50}, {50, 50}, 1.001f, Colour::linear(0, 1, 0)); };
        if (near_first) {
            spawn_near();
            spawn_far();
        } else {
            spawn_far();
            spawn_near();
        }
        frame();
        const auto shot = picture();
        EXPECT_EQ(px(shot, W / 2, H / 2), (Pixel{0, 255, 0, 255})) << "near first: " << near_first;
        // At 80 pixels from the middle only the far quad is present, as the near one ends at 50;
        // this shows that the far one was drawn at all.
        EXPECT_EQ(px(shot, W / 2 + 80, H / 2), (Pixel{255, 0, 0, 255})) << "near first: " << near_first;
    }
}

TEST_F(Passes, BlendedDrawsHideBehindOpaqueAndLayerBetweenItsSteps) {
    // An eye: blended white fill at z, opaque pupil at z + 0.002, opaque outline ring at z + 0.003, and a
    // blended patch behind an opaque wall.
    const float z = 3.0f;
    // The mode stays at Auto, so the alpha of 0.5 is what makes this quad blend.
    rect({-200, -100}, {0, 100}, z, Colour::linear(1, 1, 1, 0.5f));
    rect({-150, -50}, {-50, 50}, z + 0.002f, Colour::linear(0, 0, 1));
    rect({-200, -10}, {0, 10}, z + 0.003f, Colour::linear(1, 1, 0));
    rect({100, -100}, {300, 100}, 5.0f, Colour::linear(1, 0, 0));
    rect({150, -50}, {250, 50}, 4.0f, Colour::linear(0, 1, 0, 0.5f));
    frame();
    const auto shot = picture();
    // Thirty pixels above the middle lies inside the pupil but outside the outline, which reaches
    // only 10. White fill drawn over the pupil would add red and green to the blue.
    EXPECT_EQ(px(shot, W / 2 - 100, H / 2 - 30), (Pixel{0, 0, 255, 255})) << "pupil over the blended fill";
    EXPECT_EQ(px(shot, W / 2 - 100, H / 2), (Pixel{255, 255, 0, 255})) << "outline over the pupil";
    EXPECT_EQ(px(shot, W / 2 + 200, H / 2), (Pixel{255, 0, 0, 255})) << "blend behind opaque is hidden";
}

TEST_F(Passes, BlendingHappensInLinearLightAndColoursAreSrgbEncoded) {
    struct Case {
        Colour colour;
        int low, high;
    };
    // Half-transparent white over black gives 0.5 in linear light, which encodes to about 0.735,
    // or 187.5 of 255; blending encoded values would give about 128. The second colour is already
    // sRGB 0.5 and must come back as 127.5, rounded either way.
    for (const Case& c :
         {Case{Colour::linear(1, 1, 1, 0.5f), 187, 188}, Case{Colour::srgb(0.5f, 0.5f, 0.5f), 127, 128}}) {
        for (auto [e] : world().query<engine::Entity, engine::With<engine::Mesh2d>>()) world().despawn(e);
        rect({-100, -100}, {100, 100}, 0.0f, c.colour);
        frame();
        const Pixel p = px(picture(), W / 2, H / 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(p[i], c.low) << c.colour.a;
            EXPECT_LE(p[i], c.high) << c.colour.a;
        }
    }
}

TEST_F(Passes, MirroredQuadStillDraws) {
    const engine::Entity e = rect({10, 10}, {110, 110}, 0.0f, Colour::linear(0, 1, 0));
    // The flip moves the quad to x from -110 to -10 and reverses the winding of its triangles, so
    // culling by winding would make it vanish.
    world().get_mut<engine::Transform>(e)->scale = {-1.0f, 1.0f, 1.0f};
    frame();
    EXPECT_EQ(px(picture(), W / 2 - 60, H / 2 - 60), (Pixel{0, 255, 0, 255}));
}

TEST_F(Passes, BrokenMeshIsRefusedOnceAndNotDrawn) {
    engine::Mesh bad = rect_mesh({-100, -100}, {100, 100});
    // The quad has four vertices, numbered 0 to 3, so index 4 points just past the last one.
    bad.indices[2] = 4;
    engine::log::Capture log;
    world().spawn_with(engine::Mesh2d{store<engine::Mesh>().add(bad)},
                       engine::ColourMaterial2d{store<engine::ColourMaterial>().add(
                           engine::ColourMaterial::of(Colour::linear(1, 0, 0)))});
    frame();
    // The entity still holds the broken mesh in the second frame, which must not log the refusal
    // again.
    frame();
    EXPECT_EQ(px(picture(), W / 2, H / 2), (Pixel{0, 0, 0, 255}));
    std::size_t errors = 0;
    for (const auto& r : log.records())
        if (r.level == engine::log::Level::Error && r.message.find("mesh refused") != std::string::npos)
            ++errors;
    EXPECT_EQ(errors, 1u);
}

TEST_F(Passes, ReplacedMeshDrawsItsNewShapeNextFrame) {
    const engine::Entity e = rect({-200, -50}, {-100, 50}, 0.0f, Colour::linear(1, 1, 1));
    frame();
    const auto handle = world().get<engine::Mesh2d>(e)->mesh;
    // The new shape goes in under the same handle, so the entity does not change and the renderer
    // has to notice the replaced asset by itself.
    store<engine::Mesh>().insert(handle, rect_mesh({100, -50}, {200, 50}));
    frame();
    const auto shot = picture();
    EXPECT_EQ(px(shot, W / 2 - 150, H / 2)[0], 0);
    EXPECT_EQ(px(shot, W / 2 + 150, H / 2)[0], 255);
}

TEST_F(Passes, ZeroSizeWindowDrawsNothingWithoutGlError) {
    rect({-100, -100}, {100, 100}, 0.0f, Colour::linear(1, 1, 1));
    frame();
    const auto before = engine::gpu_stats(world()).frames;
    const engine::Entity w = engine::primary_window(world());
    // One zero side is enough for an empty picture. Only the component changes here, and the frame
    // count must then stand still.
    world().get_mut<engine::Window>(w)->physical_width = 0;
    frame();
    EXPECT_EQ(engine::gpu_stats(world()).frames, before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

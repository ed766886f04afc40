// The ground pass without GL: the render scale, the image that follows the viewport, the ground camera and
// overlays that follow the presentation camera, and the writes that happen only on change.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/ground/ground_mesh.hpp"
#include "zandrel_client/ground_pass/ground_pass.hpp"
#include "zandrel_client/subzandrel/framing.hpp"
#include "zandrel_client/view_settings.hpp"

namespace {

using namespace zandrel_client::ground_pass;
using zandrel_client::ground::GroundSurface;
using zandrel_client::presentation::PresentationCamera;
using zandrel_client::subzandrel::ActiveView;
using zandrel_world_data::subworld::SubworldId;

// The lambda keeps its own copy of the value, since it is returned and may outlive the argument.
// Other variable names get an empty answer, so a lookup under the wrong name shows up as the
// default scale.
engine::EnvLookup only(const std::optional<std::string>& value) {
    return [value](std::string_view asked) {
        return asked == "ZANDREL_GROUND_SCALE" ? value : std::optional<std::string>{};
    };
}

TEST(GroundPassScale, AnyTextGivesAScaleInZeroToOneAndTheImageAtLeastOnePixel) {
    struct Case {
        std::optional<std::string> value;
        float scale;
        glm::uvec2 image;  // for a 1024 × 640 viewport
    };
    // Below the smallest normal float yet above zero, so it counts as a valid scale; the image
    // then shrinks to the one-pixel minimum.
    const float subnormal = 1e-40f;
    // Accepted values lie above 0 and go up to 1 inclusive; everything else here falls back to
    // 0.67, including text with a leading space. Sizes round up: 1024 · 0.67 = 686.08 gives 687
    // and 640 · 0.67 = 428.8 gives 429.
    for (const Case& c :
         {Case{std::nullopt, 0.67f, {687, 429}}, Case{"0.5", 0.5f, {512, 320}}, Case{"1", 1.0f, {1024, 640}},
          Case{"+0.5", 0.5f, {512, 320}}, Case{"0", 0.67f, {687, 429}}, Case{"-1", 0.67f, {687, 429}},
          Case{"1.01", 0.67f, {687, 429}}, Case{"inf", 0.67f, {687, 429}}, Case{"NaN", 0.67f, {687, 429}},
          Case{" 0.5", 0.67f, {687, 429}}, Case{"word", 0.67f, {687, 429}},
          Case{"0.\xc3\x28", 0.67f, {687, 429}}, Case{"1e-40", subnormal, {1, 1}}}) {
        const float scale = render_scale(only(c.value));
        EXPECT_EQ(scale, c.scale) << c.value.value_or("(unset)");
        EXPECT_EQ(target_size({1024, 640}, scale), c.image) << c.value.value_or("(unset)");
    }
    // An empty viewport still yields a 1 × 1 image.
    EXPECT_EQ(target_size({0, 0}, 0.67f), glm::uvec2(1, 1));
    // As a float, 0xFFFFFFFF becomes 2^32, one more than 32 bits can hold, so the size has to be
    // bounded before it is converted back.
    EXPECT_EQ(target_size({0xFFFFFFFFu, 3}, 1.0f), glm::uvec2(0xFFFFFFFFu, 3));
}

// A headless app with the pass, a presentation camera framing the Overworld and one room ground.
struct PassScene {
    engine::App app;
    engine::Entity presentation;
    engine::Entity surface;

    // The plugins come first because the lines after them use what they set up: the GroundPass
    // resource must exist before its scale can be written.
    PassScene() {
        engine::WindowPlugin window;
        window.headless = true;
        (void)window.try_build(app);
        app.add_plugins(engine::RenderPlugin{.headless = true});
        app.add_plugins(GroundPassPlugin{});
        // Fixed here whatever scale the plugin chose, because the image sizes expected below are
        // worked out for 0.67.
        world().resource<GroundPass>()->scale = 0.67f;
        app.insert_resource(ActiveView{{}, {}, SubworldId{1}});
        engine::RenderCamera camera;
        camera.viewport = engine::Viewport{{0u, 0u}, {1024u, 640u}};
        engine::OrthoProjection projection;
        // A height of 13 in a 1024 × 640 viewport shows 1024 · 13 / 640 = 20.8 units across.
        projection.extent = engine::ViewExtent::Height(13.0f);
        projection.near = -50.0f;
        projection.far = 70.0f;
        projection.origin = {0.5f, 0.4f};
        presentation = world().spawn_with(
            camera, projection, engine::Transform::from_xyz(150.0f, 120.0f, 5.0f), PresentationCamera{});
        // Starts on layer 1, so a test can tell that the pass has moved it to layer 6.
        surface = world().spawn_with(GroundSurface{}, engine::LayerMask::of({1}), engine::Transform{});
    }
    engine::World& world() { return app.world(); }
    void frame() { app.update_by(engine::Duration{16'666'667}); }
    // Works while there is exactly one ground camera; single() has no value to give otherwise, so
    // a test that spawns a second one must not call it.
    engine::Entity ground_camera() {
        return std::get<0>(world().query<engine::Entity, engine::With<GroundCamera>>().single().value());
    }
    std::vector<engine::Entity> overlays() {
        std::vector<engine::Entity> out;
        for (auto [e] : world().query<engine::Entity, engine::With<GroundOverlay>>()) out.push_back(e);
        return out;
    }
    // Both overlays carry GroundOverlay. The one with a Sprite shows the ground image, and the one
    // without it is the grid, which grid() finds.
    engine::Entity sprite() {
        return std::get<0>(
            world()
                .query<engine::Entity, engine::With<GroundOverlay>, engine::With<engine::Sprite>>()
                .single()
                .value());
    }
    engine::Entity grid() {
        return std::get<0>(
            world()
                .query<engine::Entity, engine::With<GroundOverlay>, engine::Without<engine::Sprite>>()
                .single()
                .value());
    }
    void set_viewport(std::uint32_t w, std::uint32_t h) {
        world().get_mut<engine::RenderCamera>(presentation)->viewport = engine::Viewport{{0u, 0u}, {w, h}};
    }
};
// The scene is a struct of its own so that a test can also build further scenes by hand, one per
// case, besides the one the fixture provides.
struct GroundPassFixture : ::testing::Test, PassScene {};

TEST_F(GroundPassFixture, PartsStartOffAndHidden) {
    world().insert_resource(ActiveView{});  // selection screen: no subworld yet
    frame();
    const auto* camera = world().get<engine::RenderCamera>(ground_camera());
    EXPECT_FALSE(camera->active);
    EXPECT_EQ(camera->order, -1);
    EXPECT_EQ(camera->msaa_samples, 1u);
    EXPECT_EQ(camera->clear.mode, engine::ClearConfig::Mode::Custom);
    EXPECT_EQ(camera->clear.colour, engine::Colour::black());
    EXPECT_EQ(camera->target.image, world().resource<GroundPass>()->image);
    // The ground camera is on layer 6 and the overlays on layer 1. With no layer in common, the
    // image cannot contain the sprite that displays it.
    EXPECT_EQ(*world().get<engine::LayerMask>(ground_camera()), engine::LayerMask::of({6}));
    ASSERT_EQ(overlays().size(), 2u);
    for (const engine::Entity o : overlays()) {
        EXPECT_EQ(*world().get<engine::Visibility>(o), engine::Visibility::Hidden);
        EXPECT_EQ(*world().get<engine::LayerMask>(o), engine::LayerMask::of({1}));
    }
    EXPECT_EQ(world().get<engine::Transform>(sprite())->translation.z, -10.0f);
    // A hundredth above the sprite, so the grid lines lie over the ground image and not level with
    // it.
    EXPECT_EQ(world().get<engine::Transform>(grid())->translation.z, -9.99f);
    // No real size is allocated while the pass is off; the image stays at one pixel.
    EXPECT_EQ(world().resource<GroundPass>()->size, glm::uvec2(1, 1));
    EXPECT_EQ(*world().get<engine::LayerMask>(surface), engine::LayerMask::of({6})) << "moved even while off";

    const auto* grid_material =
        world().get<zandrel_client::materials::Material2d<GroundGridMaterial>>(grid());
    ASSERT_NE(grid_material, nullptr);
    EXPECT_EQ(world().resource<engine::AssetStore<GroundGridMaterial>>()->get(grid_material->material)->grid,
              glm::vec4(0.4f, 3.0f, 0.0f, 0.0f));
}

TEST_F(GroundPassFixture, ActivePassFollowsThePresentationCamera) {
    // A scale other than 1 shows where it belongs: it doubles the overlays' world size below but
    // leaves the image at 687 × 429, which depends on the viewport and the render scale.
    world().get_mut<engine::OrthoProjection>(presentation)->scale = 2.0f;
    frame();
    const GroundPass& pass = *world().resource<GroundPass>();
    EXPECT_EQ(pass.size, glm::uvec2(687, 429));
    const engine::Image* image = world().resource<engine::AssetStore<engine::Image>>()->get(pass.image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 687u);
    EXPECT_EQ(image->height, 429u);
    EXPECT_TRUE(image->render_target);
    EXPECT_EQ(image->encoding, engine::ImageEncoding::Srgb);

    const engine::Entity camera = ground_camera();
    EXPECT_TRUE(world().get<engine::RenderCamera>(camera)->active);
    EXPECT_EQ(world().get<engine::RenderCamera>(camera)->target.image, pass.image);
    EXPECT_EQ(*world().get<engine::Transform>(camera), engine::Transform::from_xyz(150.0f, 120.0f, 5.0f));
    const engine::OrthoProjection& projection = *world().get<engine::OrthoProjection>(camera);
    const float w = 1024.0f * 13.0f / 640.0f;
    // The extent is a fixed size and not the presentation's height. Rounding gives the image a
    // slightly different shape, so a height of 13 would show 13 · 687 / 429 = 20.82 units across
    // instead of 20.8, and the ground would not line up.
    EXPECT_EQ(projection.extent, engine::ViewExtent::Size(w, 13.0f));
    EXPECT_EQ(projection.near, -50.0f);
    EXPECT_EQ(projection.far, 70.0f);
    EXPECT_EQ(projection.origin, glm::vec2(0.5f, 0.4f));
    EXPECT_EQ(projection.scale, 2.0f);
    // Copied, then recomputed by the camera update for the image: the same rectangle up to rounding.
    const engine::Rect& area = world().get<engine::OrthoProjection>(presentation)->area;
    EXPECT_NEAR(projection.area.min.x, area.min.x, 1e-4f);
    EXPECT_NEAR(projection.area.max.y, area.max.y, 1e-4f);

    // Twice the projection scale: the overlays cover twice the viewport's world size.
    EXPECT_EQ(world().get<engine::Sprite>(sprite())->image, pass.image);
    EXPECT_EQ(world().get<engine::Sprite>(sprite())->custom_size, glm::vec2(2.0f * w, 26.0f));
    // The sprite is sized through custom_size, the grid through its transform's scale; both must
    // come to 41.6 × 26.
    EXPECT_EQ(world().get<engine::Transform>(grid())->scale, glm::vec3(2.0f * w, 26.0f, 1.0f));
    for (const engine::Entity o : overlays()) {
        EXPECT_EQ(*world().get<engine::Visibility>(o), engine::Visibility::Inherited);
        const glm::vec3 t = world().get<engine::Transform>(o)->translation;
        // The overlays take x and y from the camera but keep their own depth: the camera's z of 5
        // must not reach them.
        EXPECT_EQ(glm::vec2(t), glm::vec2(150.0f, 120.0f));
    }
    EXPECT_EQ(world().get<engine::Transform>(sprite())->translation.z, -10.0f);
}

TEST_F(GroundPassFixture, ImageIsReplacedOnlyWhenItsSizeChanges) {
    frame();
    // An id and not a handle: a handle kept here would hold the old image in the store, and the
    // last check of this test could not succeed.
    const engine::AssetId first = world().resource<GroundPass>()->image.id();
    set_viewport(1025, 640);  // 686.75 still rounds up to 687
    frame();
    EXPECT_EQ(world().resource<GroundPass>()->image.id(), first);

    set_viewport(800, 600);
    frame();
    const GroundPass& pass = *world().resource<GroundPass>();
    EXPECT_NE(pass.image.id(), first);
    // 0.67f is slightly more than 0.67, so 800 · 0.67f is 536.00001 before rounding to float and
    // exactly 536 after it. Computing the product in double precision would round up to 537.
    EXPECT_EQ(pass.size, glm::uvec2(536, 402));
    // The camera and the sprite must switch together with the image; otherwise one of them would
    // use the old image for a frame.
    EXPECT_EQ(world().get<engine::RenderCamera>(ground_camera())->target.image, pass.image) << "same frame";
    EXPECT_EQ(world().get<engine::Sprite>(sprite())->image, pass.image) << "same frame";
    // The old image may outlast the frame that replaced it; one frame later it must be gone.
    frame();
    EXPECT_FALSE(world().resource<engine::AssetStore<engine::Image>>()->contains(first))
        << "the old image goes once nothing holds it";
}

TEST_F(GroundPassFixture, PassSwitchesOffWheneverThePresentationCannotBeFollowed) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing and get the
        // scene as their argument.
        void (*spoil)(PassScene&);
    };
    const Case cases[] = {
        {"arena",
         [](PassScene& f) {
             f.world().insert_resource(ActiveView{{}, {}, SubworldId{4}});
         }},
        {"inactive",
         [](PassScene& f) { f.world().get_mut<engine::RenderCamera>(f.presentation)->active = false; }},
        {"no viewport",
         [](PassScene& f) { f.world().get_mut<engine::RenderCamera>(f.presentation)->viewport.reset(); }},
        {"empty viewport", [](PassScene& f) { f.set_viewport(0, 640); }},
        {"fixed size",
         [](PassScene& f) {
             f.world().get_mut<engine::OrthoProjection>(f.presentation)->extent =
                 engine::ViewExtent::Size(20, 13);
         }},
        {"two presentation cameras",
         [](PassScene& f) {
             f.world().spawn_with(engine::RenderCamera{}, engine::OrthoProjection{}, PresentationCamera{});
         }},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case, so one case's damage cannot switch the pass off for the
        // next.
        PassScene f;
        f.frame();
        // The pass must be on first; otherwise the check after the spoiling would prove nothing.
        ASSERT_TRUE(f.world().get<engine::RenderCamera>(f.ground_camera())->active) << c.name;
        const glm::uvec2 size = f.world().resource<GroundPass>()->size;
        c.spoil(f);
        f.frame();
        EXPECT_FALSE(f.world().get<engine::RenderCamera>(f.ground_camera())->active) << c.name;
        for (const engine::Entity o : f.overlays())
            EXPECT_EQ(*f.world().get<engine::Visibility>(o), engine::Visibility::Hidden) << c.name;
        // Switching off keeps the image size. In the empty viewport case a resize would have given
        // 1 × 429.
        EXPECT_EQ(f.world().resource<GroundPass>()->size, size) << c.name;
    }
}

TEST_F(GroundPassFixture, NothingMovesWithoutExactlyOneGroundCamera) {
    frame();
    // With two ground cameras the pass has no single one to write to. The empty view set next
    // would normally hide the overlays, so finding them still visible shows that the pass left
    // before touching them.
    world().spawn_with(engine::RenderCamera{}, engine::OrthoProjection{}, GroundCamera{});
    world().insert_resource(ActiveView{});
    frame();
    for (const engine::Entity o : overlays())
        EXPECT_EQ(*world().get<engine::Visibility>(o), engine::Visibility::Inherited) << "left as it was";
}

// Counts the frames in which any value the pass writes only on change was marked changed.
struct Marks {
    int count = 0;
};
// Adds at most one per frame, however many values were marked. Of the overlays it watches the
// visibility, not the sprite or the transform. The count is written through unmarked(), so
// counting does not mark Marks itself as changed.
void count_marks(
    engine::ResMut<Marks> marks,
    engine::Query<engine::Entity, engine::With<GroundCamera>, engine::Changed<engine::RenderCamera>> a,
    engine::Query<engine::Entity, engine::With<GroundCamera>, engine::Changed<engine::Transform>> b,
    engine::Query<engine::Entity, engine::With<GroundCamera>, engine::Changed<engine::OrthoProjection>> c,
    engine::Query<engine::Entity, engine::With<GroundOverlay>, engine::Changed<engine::Visibility>> d,
    engine::Query<engine::Entity, engine::With<GroundSurface>, engine::Changed<engine::LayerMask>> e,
    engine::Res<GroundPass> pass) {
    if (!a.empty() || !b.empty() || !c.empty() || !d.empty() || !e.empty() || pass.is_changed())
        marks.unmarked().count += 1;
}

TEST_F(GroundPassFixture, SteadyFramesMarkNoChangeDrivenValue) {
    app.init_resource<Marks>();
    // Running after the pass lets the counter see a write in the frame that made it. Placed before
    // it, the single frame after the camera move below would still count 0.
    app.add_systems(engine::PostUpdate, engine::system<count_marks>().after(update_ground_pass));
    for (int i = 0; i < 3; ++i) frame();
    // Spawning the parts and creating the first real image count as changes, so the first three
    // frames are discarded.
    world().resource<Marks>()->count = 0;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(world().resource<Marks>()->count, 0);

    // Shows that the counter can detect a change at all, without which the zero above would mean
    // little.
    world().get_mut<engine::Transform>(presentation)->translation.x += 1.0f;
    frame();
    EXPECT_EQ(world().resource<Marks>()->count, 1) << "a real change still shows";
}

TEST_F(GroundPassFixture, RunsAfterTheFramingAndBeforeTheCameraUpdate) {
    // The presentation registers the framing after this plugin was built.
    app.add_systems(engine::PostUpdate, engine::system<zandrel_client::subzandrel::configure_view_camera>());
    const auto order = app.system_order(engine::PostUpdate);
    ASSERT_TRUE(order.has_value()) << order.error();
    // A missing name gives the length of the list. The loop below rules that out first, because a
    // missing later system would otherwise pass each "runs before" check.
    const auto at = [&](std::string_view name) {
        return std::find(order->begin(), order->end(), name) - order->begin();
    };
    for (const char* name :
         {"configure_view_camera", "update_ground_pass", "update_cameras", "propagate_transforms"})
        ASSERT_LT(at(name), static_cast<std::ptrdiff_t>(order->size())) << name;
    // The pass copies the camera that the framing sets up, so running earlier would leave the
    // ground one frame behind.
    EXPECT_LT(at("configure_view_camera"), at("update_ground_pass"));
    // The pass writes the ground camera's projection and the transforms of its parts, so the
    // systems that derive view areas and world transforms from them have to run afterwards.
    EXPECT_LT(at("update_ground_pass"), at("update_cameras"));
    EXPECT_LT(at("update_ground_pass"), at("propagate_transforms"));
}

}  // namespace

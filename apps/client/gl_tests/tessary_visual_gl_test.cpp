// The embedded Hammerer (hammer at rest and on its attacking layer), mage and barde drawn by the real
// renderer; the picture is saved as tessary_characters.png in the temporary directory to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/eyes/pupil.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/tessary/character_visual.hpp"
#include "zandrel_client/tessary/hammer_visual.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace {

using namespace zandrel_client;

// The camera's extent equals the window in pixels, so one world unit is one pixel and the origin
// lies at the window's centre. World (x, y) is therefore pixel (x + 400, 160 - y), and the checks
// below rely on that mapping.
constexpr std::uint32_t W = 800, H = 320;
constexpr float kPixelsPerMetre = 130.0f;

// Builds a real window, renderer and camera anew for each test. A fatal assertion in SetUp makes
// gtest skip the test body, so the body can count on all of them being there.
struct CharacterDrawing : ::testing::Test {
    engine::App app;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl tests run under Xvfb";
        engine::WindowPlugin window;
        window.primary.width = W;
        window.primary.height = H;
        window.primary.resizable = false;
        window.primary.present_mode = engine::PresentMode::Immediate;
        // Building the window directly hands a failure back as a value, so its message reaches the
        // test report.
        auto opened = window.try_build(app);
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        app.add_plugins(engine::RenderPlugin{});
        app.add_plugins(projection::ProjectionDepthPresentationPlugin{});
        app.add_plugins(paper::PaperPlugin{});
        app.insert_resource(engine::ClearColour{engine::Colour::srgb(0.93f, 0.92f, 0.88f)});
        engine::OrthoProjection p;
        p.extent = engine::ViewExtent::Size(static_cast<float>(W), static_cast<float>(H));
        app.world().spawn_with(engine::RenderCamera{}, p, engine::Transform{});
    }
    template <class T>
    engine::AssetStore<T>& store() {
        // The pointer is dereferenced as it comes, so a plugin added in SetUp must already have
        // made the store for T.
        return *app.world().resource<engine::AssetStore<T>>();
    }
};

// Puts the hammer of `owner` on its attacking layer with its slabs showing, as the swing does.
void show_attacking(engine::World& world, engine::Entity owner,
                    engine::AssetStore<projection::ProjectionDepthMaterial>& materials) {
    for (auto [visual] : world.query<const tessary::HammerVisual&>()) {
        // Both Hammerers carry a HammerVisual; without this test the resting one would change as
        // well.
        if (visual.owner != owner) continue;
        for (const auto& handle : visual.materials)
            materials.get_mut(handle)->presentation_layer = visual.attacking_layer;
        for (const engine::Entity e : visual.resting_parts) world.insert(e, engine::Visibility::Hidden);
        for (const engine::Entity e : visual.attacking_parts) world.insert(e, engine::Visibility::Visible);
    }
}

TEST_F(CharacterDrawing, HammererMageAndBardeShowTheirPartsAndPupils) {
    auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
    ASSERT_TRUE(documents);
    auto library = tessary::library_from_documents(*documents);
    ASSERT_TRUE(library);

    engine::World& world = app.world();
    // The order matters: roots gets the same indices, and the second entry is the Hammerer shown
    // attacking. The columns stand 200 pixels apart, centred on pixels 100, 300, 500 and 700.
    const struct {
        const char* key;
        float x;
    } cast[] = {{"hammerer", -300.0f}, {"hammerer", -100.0f}, {"mage", 100.0f}, {"barde", 300.0f}};
    std::vector<engine::Entity> roots;
    for (const auto& c : cast) {
        engine::Transform placed = engine::Transform::from_xyz(c.x, -120.0f, 0.0f);
        // Character geometry is in metres, so 130 makes one metre 130 pixels; the root at y = -120
        // lands on row 280, leaving about 2.15 metres above it.
        placed.scale = {kPixelsPerMetre, kPixelsPerMetre, 1.0f};
        roots.push_back(world.spawn_with(placed, engine::Visibility::Inherited));
        auto commands = world.commands();
        const auto spawned = tessary::spawn_character_visual(
            commands, roots.back(),
            {store<engine::Mesh>(), store<engine::ColourMaterial>(),
             store<projection::ProjectionDepthMaterial>()},
            *library, *zandrel_content::manifest::CharacterId::from_text(c.key));
        // The spawn only queues commands; they must be applied before show_attacking can find the
        // hammer by query.
        world.flush();
        ASSERT_TRUE(spawned) << c.key << ": " << spawned.error().text();
        if (roots.size() == 2)
            show_attacking(world, roots.back(), store<projection::ProjectionDepthMaterial>());
    }
    app.update_by(engine::Duration{16'666'667});
    app.update_by(engine::Duration{16'666'667});
    auto shot = engine::capture_window(world);
    ASSERT_TRUE(shot) << shot.error();
    const auto path = (std::filesystem::temp_directory_path() / "tessary_characters.png").string();
    // Saved ahead of the EXPECT checks, so the picture is there to look at even when one of them
    // fails.
    ASSERT_TRUE(engine::save_png(*shot, path));

    // Each character covers part of its column; every drawn pupil is near-black on the screen.
    const auto background = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = shot->at(x, y);
        // The clear colour's 0.93 red is about 237 of 255, within the 5 steps allowed either side
        // of 239.
        return std::abs(p[0] - 239) < 6 && std::abs(p[1] - 236) < 6 && std::abs(p[2] - 226) < 6;
    };
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const auto centre = static_cast<std::uint32_t>(cast[i].x + W / 2.0f);
        // Every second pixel of a 180 by 320 strip gives 90 x 160 = 14400 samples, so more than
        // 500 means at least about 3.5 percent is covered.
        std::size_t drawn = 0;
        for (std::uint32_t y = 0; y < H; y += 2)
            for (std::uint32_t x = centre - 90; x < centre + 90; x += 2) drawn += background(x, y) ? 0 : 1;
        EXPECT_GT(drawn, 500u) << cast[i].key << " at " << cast[i].x;
    }
    // Counted because the loop's own checks would pass if no pupil existed at all.
    std::size_t pupils = 0;
    for (auto [pupil, global] : world.query<const eyes::EyePupil&, const engine::GlobalTransform&>()) {
        const glm::vec3 at = global.translation();
        // Rows run downwards while world y runs up, hence the subtraction; the pupil must lie
        // inside the window for the conversion to unsigned to hold.
        const std::uint8_t* p = shot->at(static_cast<std::uint32_t>(at.x + W / 2.0f),
                                         static_cast<std::uint32_t>(H / 2.0f - at.y));
        EXPECT_LT(p[0] + p[1] + p[2], 60) << "pupil at " << at.x << ", " << at.y;
        ++pupils;
    }
    EXPECT_EQ(pupils, 6u);  // two each for both Hammerers and the mage; the barde has none

    // The hammer head at rest shows its paper face; attacking, the grey side of its slab, in front.
    const auto brightness = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = shot->at(x, y);
        return p[0] + p[1] + p[2];
    };
    // Both samples sit 43 pixels right of their Hammerer's centre (100 and 300) on the same row,
    // so only the hammer's state differs. The sum of three channels reaches at most 765.
    EXPECT_GT(brightness(143, 137), 600);
    EXPECT_LT(brightness(343, 137), 450);
}

}  // namespace

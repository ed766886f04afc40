// The selection screen and the rejection banner drawn by the real renderer and UI in a 1024 × 640 window,
// keys and clicks pushed as SDL events. Pictures are saved in the temporary directory to be looked at:
// presentation_selection.png, presentation_after_1.png, presentation_after_repick.png and
// presentation_banner.png (and presentation_selection_bare.png, the screen without its previews).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "../tests/presentation_screens.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/presentation/banner.hpp"
#include "zandrel_client/presentation/camera_view.hpp"
#include "zandrel_client/presentation/selection.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace {

using namespace zandrel_client::presentation;
using zandrel_client::session::ClientScreen;
using zandrel_client::session::ClientSession;

constexpr std::uint32_t W = 1024, H = 640;
constexpr int kTolerance = 3;

using Rgb = std::array<float, 3>;

// The 8-bit sRGB value of linear light.
int to_byte(float linear) { return static_cast<int>(std::lround(engine::linear_to_srgb(linear) * 255.0f)); }

// `over` (sRGB, straight alpha) blended in linear light over `under` (linear).
Rgb blend(const engine::ui::Colour& over, const Rgb& under) {
    const float c[3] = {over.r, over.g, over.b};
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = over.a * engine::srgb_to_linear(c[i]) + (1.0f - over.a) * under[i];
    return out;
}

::testing::AssertionResult pixel_is(const engine::CapturedImage& image, std::uint32_t x, std::uint32_t y,
                                    const Rgb& linear) {
    const std::uint8_t* p = image.at(x, y);
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(p[i] - to_byte(linear[i])) > kTolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << int{p[0]} << ", " << int{p[1]} << ", "
                   << int{p[2]} << ", expected " << to_byte(linear[0]) << ", " << to_byte(linear[1]) << ", "
                   << to_byte(linear[2]);
    return ::testing::AssertionSuccess();
}

engine::ui::Colour with_alpha_of(engine::ui::Colour c, float alpha) {
    c.a = alpha;
    return c;
}

bool differs(const engine::CapturedImage& a, const engine::CapturedImage& b, std::uint32_t x,
             std::uint32_t y) {
    const std::uint8_t* p = a.at(x, y);
    const std::uint8_t* q = b.at(x, y);
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 12;
}

struct ScreensOnDisplay : ::testing::Test {
    engine::App app;
    std::uint32_t window_id = 0;
    std::vector<CharacterId> ids;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl tests run under Xvfb";
        // Exact edges: no multisampling.
        ASSERT_EQ(setenv("ZANDREL_MSAA", "off", 1), 0);
        engine::WindowPlugin window;
        window.primary.width = W;
        window.primary.height = H;
        window.primary.resizable = false;
        window.primary.present_mode = engine::PresentMode::Immediate;
        auto opened = window.try_build(app);
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        app.add_plugins(engine::RenderPlugin{});
        app.add_plugins(engine::ui::UiPlugin{});
        app.add_plugins(zandrel_client::projection::ProjectionDepthPresentationPlugin{});
        app.add_plugins(zandrel_client::paper::PaperPlugin{});
        app.insert_resource(engine::ClearColour{engine::Colour::black()});

        auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
        ASSERT_TRUE(documents);
        auto library = zandrel_client::tessary::CharacterAssetLibrary::from_content(
            documents->content, documents->tuning.eyes.pupil_area_ratio,
            documents->tuning.eyes.hammerer_collision_radius_ratio, documents->design.mage.pupil_size_ratio,
            documents->design.mage.pupil_edge_clearance_ratio);
        ASSERT_TRUE(library) << library.error().text();
        ids = library->ids();
        ASSERT_EQ(ids.size(), 20u);
        presentation_screens::add_screens(
            app, std::move(library).value(),
            presentation_screens::memory_binder(engine::net::MemoryNetwork::create({}),
                                                std::make_shared<std::uint16_t>(41000)));

        const auto* native = app.world().resource<engine::NativeWindow>();
        ASSERT_NE(native, nullptr);
        window_id = SDL_GetWindowID(static_cast<SDL_Window*>(native->sdl_window()));
        for (int i = 0; i < 3; ++i) frame();
        // The pointer stays out of the window unless a test moves it, so no button shows hovered.
        SDL_Event leave{};
        leave.type = SDL_WINDOWEVENT;
        leave.window.windowID = window_id;
        leave.window.event = SDL_WINDOWEVENT_LEAVE;
        engine::push_event(app.world(), leave);
        frame();
    }
    void TearDown() override { unsetenv("ZANDREL_MSAA"); }

    engine::World& world() { return app.world(); }
    void frame() { app.update_by(engine::Duration{16'666'667}); }
    void key(SDL_Scancode code) {
        for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = window_id;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            engine::push_event(world(), e);
            frame();
        }
    }
    void click(int x, int y) {
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.windowID = window_id;
        move.motion.x = x;
        move.motion.y = y;
        engine::push_event(world(), move);
        frame();
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = window_id;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
            engine::push_event(world(), e);
            frame();
        }
        SDL_Event leave{};
        leave.type = SDL_WINDOWEVENT;
        leave.window.windowID = window_id;
        leave.window.event = SDL_WINDOWEVENT_LEAVE;
        engine::push_event(world(), leave);
        frame();
    }
    ClientScreen screen() { return world().resource<engine::State<ClientScreen>>()->get(); }
    engine::CapturedImage picture(const char* name) {
        frame();
        auto shot = engine::capture_window(world());
        EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
        if (!shot) return {};
        const auto path = (std::filesystem::temp_directory_path() / name).string();
        EXPECT_TRUE(engine::save_png(*shot, path));
        return std::move(*shot);
    }
    void show_previews(bool shown) {
        for (auto [preview, visibility] :
             world().query<const SelectionPreview&, engine::Mut<engine::Visibility>>())
            *visibility = shown ? engine::Visibility::Inherited : engine::Visibility::Hidden;
    }
    // The k-th character's button: 10 columns of 102.4 px in two rows of 240 px over the upper 75 %.
    static std::uint32_t cell_x(std::size_t k) {
        return static_cast<std::uint32_t>(std::ceil(static_cast<float>(k % 10) * 102.4f));
    }
    static std::uint32_t cell_y(std::size_t k) { return static_cast<std::uint32_t>(k / 10) * 240u; }
    // Pixels of each cell that the previews change.
    static std::vector<std::size_t> preview_pixels(const engine::CapturedImage& drawn,
                                                   const engine::CapturedImage& without) {
        std::vector<std::size_t> counts(20, 0);
        for (std::size_t k = 0; k < 20; ++k)
            for (std::uint32_t y = cell_y(k) + 2; y < cell_y(k) + 238; ++y)
                for (std::uint32_t x = cell_x(k) + 2; x < cell_x(k) + 100; ++x)
                    counts[k] += differs(drawn, without, x, y) ? 1 : 0;
        return counts;
    }
};

constexpr engine::ui::Colour kCellBorder{0.85f, 0.85f, 0.90f, 0.35f};
constexpr std::uint32_t kConfirmX = 306, kConfirmY = 560;  // inside the confirm button, left of its label

TEST_F(ScreensOnDisplay, SelectionPickRepickAndRejectionAsThePlayerSeesThem) {
    // The screen: every cell shows its character over the cell's own colours.
    const engine::CapturedImage selection = picture("presentation_selection.png");
    show_previews(false);
    const engine::CapturedImage bare = picture("presentation_selection_bare.png");
    show_previews(true);
    const auto counts = preview_pixels(selection, bare);
    for (std::size_t k = 0; k < 20; ++k) {
        EXPECT_GT(counts[k], 400u) << ids[k].text() << " shows no preview";
        const Rgb background = blend(with_alpha_of(panel_color(ids[k], false), 0.3f), Rgb{});
        EXPECT_TRUE(pixel_is(selection, cell_x(k) + 6, cell_y(k) + 1, blend(kCellBorder, background)))
            << ids[k].text() << "'s border";
        EXPECT_TRUE(pixel_is(selection, cell_x(k) + 6, cell_y(k) + 6, background)) << ids[k].text();
    }
    const Rgb confirm_idle = blend({0.18f, 0.19f, 0.22f, 0.62f}, Rgb{});
    EXPECT_TRUE(pixel_is(selection, kConfirmX, kConfirmY, confirm_idle)) << "grey before a choice";

    // "1" chooses the first character: its border turns gold and the confirm button brown.
    key(SDL_SCANCODE_1);
    const engine::CapturedImage chosen = picture("presentation_after_1.png");
    const Rgb first = blend(with_alpha_of(panel_color(ids[0], true), 0.62f), Rgb{});
    EXPECT_TRUE(pixel_is(chosen, cell_x(0) + 6, cell_y(0) + 1, blend({0.96f, 0.79f, 0.38f, 0.95f}, first)));
    EXPECT_TRUE(pixel_is(chosen, kConfirmX, kConfirmY, blend({0.38f, 0.25f, 0.12f, 0.92f}, Rgb{})))
        << "brown once a character is chosen";

    // Enter joins; the game moves, re-layers and letterboxes the camera as the Overworld framing does; R
    // brings every preview back.
    key(SDL_SCANCODE_RETURN);
    frame();
    ASSERT_EQ(screen(), ClientScreen::InGame);
    for (auto [camera, projection, transform] :
         world()
             .query<engine::Mut<engine::RenderCamera>, engine::Mut<engine::OrthoProjection>,
                    engine::Mut<engine::Transform>, engine::With<PresentationCamera>>()) {
        camera->viewport = engine::Viewport{{0u, 3u}, {1024u, 634u}};
        projection->extent = engine::ViewExtent::Height(13.0f);
        transform->translation = {1261.5f, 756.5f, 0.0f};
    }
    for (auto [e] : world().query<engine::Entity, engine::With<PresentationCamera>>())
        world().insert(e, engine::LayerMask::of({1}));
    frame();
    key(SDL_SCANCODE_R);
    frame();
    ASSERT_EQ(screen(), ClientScreen::CharacterSelection);
    const engine::CapturedImage back = picture("presentation_after_repick.png");
    const auto counts_back = preview_pixels(back, bare);
    for (std::size_t k = 0; k < 20; ++k) EXPECT_GT(counts_back[k], 400u) << ids[k].text() << " after R";

    // A click on a cell and on the confirm button joins again; the server's rejection brings the screen
    // back with the reason in salmon at the top, spelled without umlauts, and nothing else changed.
    click(static_cast<int>(cell_x(3)) + 50, 20);
    EXPECT_EQ(world().resource<ClientSession>()->selected_character, ids[3]);
    click(static_cast<int>(kConfirmX), static_cast<int>(kConfirmY));
    frame();
    ASSERT_EQ(screen(), ClientScreen::InGame);
    world().resource<zandrel_network::JoinRejection>()->text =
        "Größe der Anfrage ungültig: Join abgelehnt, bitte später erneut ausführen.";
    frame();
    frame();
    ASSERT_EQ(screen(), ClientScreen::CharacterSelection);
    const engine::CapturedImage banner = picture("presentation_banner.png");
    std::size_t salmon = 0, changed_below = 0;
    std::uint32_t lowest = 0;
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            if (!differs(banner, selection, x, y)) continue;
            const std::uint8_t* p = banner.at(x, y);
            if (p[0] > 200 && p[1] > 80 && p[1] < 150 && p[2] > 70 && p[2] < 140) {
                ++salmon;
                lowest = std::max(lowest, y);
            }
            if (y >= 120) ++changed_below;
        }
    EXPECT_GT(salmon, 300u);
    EXPECT_LT(lowest, 120u) << "the banner keeps to the top";
    // The rebuilt previews may differ from the first ones in a few edge pixels where parts of equal depth
    // overlap; the screen below the banner is otherwise the one first shown.
    EXPECT_LT(changed_below, 100u);

    // The banner catches no pointer: a cell under its text still takes the click.
    click(static_cast<int>(cell_x(4)) + 50, 40);
    EXPECT_EQ(world().resource<ClientSession>()->selected_character, ids[4]);
}

}  // namespace

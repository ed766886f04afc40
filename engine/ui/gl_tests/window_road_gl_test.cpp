// The whole road on a real window (Xvfb): window, renderer and UI plugins together. A camera draws a mesh,
// the UI draws over it through the renderer's overlay step, and SDL mouse events pushed onto the window's
// queue press a button. Writes the window's picture to ui_road.png in the build tree for a look.
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/window/sdl_events.hpp"
#include "engine/window/window.hpp"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

namespace ui = engine::ui;
using engine::Entity;
using Rgb = std::array<int, 3>;

constexpr std::uint32_t kWidth = 1024;
constexpr std::uint32_t kHeight = 640;

Rgb at(const engine::CapturedImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

bool near(const Rgb& a, const Rgb& b) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 1) return false;
    return true;
}

// Pixels of [x0, x1) × [y0, y1) that match (within one step per channel) or are brighter than a level.
int count(const engine::CapturedImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
          std::uint32_t y1, auto&& match) {
    int n = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) n += match(at(image, x, y)) ? 1 : 0;
    return n;
}

ui::Node placed(float left, float top, float width, float height) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::px(left);
    n.top = ui::Val::px(top);
    n.width = ui::Val::px(width);
    n.height = ui::Val::px(height);
    return n;
}

SDL_Event mouse_button(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

TEST(WindowRendererUi, MeshUnderPanelsAndTextWithAButtonPressedThroughTheWindow) {
    engine::App app;
    engine::WindowPlugin window;
    window.primary.width = kWidth;
    window.primary.height = kHeight;
    window.primary.resizable = false;
    window.primary.present_mode = engine::PresentMode::Immediate;
    auto opened = window.try_build(app);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    app.add_plugins(engine::RenderPlugin{}, ui::UiPlugin{});
    engine::World& w = app.world();
    w.insert_resource(engine::ClearColour{engine::Colour::srgb(0.1f, 0.1f, 0.15f)});

    // A camera whose world units are window pixels, centred, +y up; a green mesh over x 300 … 900, y 100 …
    // 500 (window pixels from the top-left).
    engine::OrthoProjection projection;
    projection.extent = engine::ViewExtent::Size(static_cast<float>(kWidth), static_cast<float>(kHeight));
    w.spawn_with(engine::RenderCamera{}, projection, engine::Transform{});
    engine::Mesh rect;
    rect.positions = {{-212, -180, 0}, {388, -180, 0}, {388, 220, 0}, {-212, 220, 0}};
    rect.indices = {0, 1, 2, 0, 2, 3};
    auto& meshes = *w.resource<engine::AssetStore<engine::Mesh>>();
    auto& materials = *w.resource<engine::AssetStore<engine::ColourMaterial>>();
    w.spawn_with(engine::Mesh2d{meshes.add(rect)},
                 engine::ColourMaterial2d{
                     materials.add(engine::ColourMaterial::of(engine::Colour::srgb(0.2f, 0.6f, 0.3f)))},
                 engine::Transform{});

    // A bordered, rounded panel over the mesh's left part with wrapped, centred text at three sizes.
    ui::Node panel_node = placed(40, 40, 420, 420);
    panel_node.border = ui::UiRect::all(6);
    panel_node.padding = ui::UiRect::all(12);
    panel_node.flex_direction = ui::FlexDirection::Column;
    panel_node.align_items = ui::Align::Center;
    const Entity panel = w.spawn_with(panel_node, ui::BackgroundColour{{0.18f, 0.19f, 0.22f, 1}},
                                      ui::BorderColour::all({0.9f, 0.75f, 0.3f, 1}),
                                      ui::BorderRadius::all({24.0f, std::nullopt}));
    std::vector<Entity> texts;
    for (const float size : {20.0f, 26.0f, 30.0f}) {
        ui::Node line;
        line.width = ui::Val::percent(100);
        const Entity t = w.spawn_with(
            line,
            ui::UiText{
                "Der schnelle braune Fuchs springt über den faulen Hund", size, {1, 1, 1, 1}, true, true});
        w.set_parent(t, panel);
        texts.push_back(t);
    }
    // A button below the panel, and a node hidden like a frame counter switched off.
    const Entity button =
        w.spawn_with(placed(40, 500, 240, 80), ui::Button{}, ui::BackgroundColour{{0.1f, 0.3f, 0.9f, 1}});
    w.spawn_with(placed(700, 540, 120, 60), ui::BackgroundColour{{1, 0, 1, 1}}, engine::Visibility::Hidden);
    int activations = 0;
    app.add_observer([&](engine::Observed<ui::ButtonActivated> t) {
        EXPECT_EQ(t->button, button);
        ++activations;
    });

    app.update_by(engine::Duration{0});
    // Buttons hit-test what was on screen, so the click comes after the first frame. Press and release go in
    // one frame: pushed together they sit side by side on SDL's queue, while the display's own events
    // (another test's window passing over this one makes a pointer-leave, which ends a press) only join it
    // when the pump polls.
    engine::push_event(w, mouse_button(true, 160, 540));
    engine::push_event(w, mouse_button(false, 162, 541));
    app.update_by(engine::Duration{16'666'667});
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(w.has<ui::Pressed>(button));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    auto shot = engine::capture_window(w);
    ASSERT_TRUE(shot.has_value()) << shot.error();
    const engine::CapturedImage& pic = *shot;
    ASSERT_EQ(pic.width, kWidth);
    ASSERT_EQ(pic.height, kHeight);
    const auto saved = engine::save_png(pic, ZANDREL_UI_GL_OUT "/ui_road.png");
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error());

    const Rgb green{51, 153, 77}, fill{46, 48, 56}, clear{26, 26, 38}, blue{26, 77, 230};
    EXPECT_TRUE(near(at(pic, 700, 300), green)) << "the mesh where no UI covers it";
    EXPECT_TRUE(near(at(pic, 1000, 620), clear));
    EXPECT_TRUE(near(at(pic, 100, 400), fill)) << "the panel's fill";
    EXPECT_TRUE(near(at(pic, 43, 250), Rgb{230, 191, 77})) << "the border, inside the panel";
    EXPECT_TRUE(near(at(pic, 41, 41), clear)) << "the rounded corner shows what is below";
    // The opaque panel hides the mesh wholly where they overlap, but for its rounded corner.
    EXPECT_EQ(count(pic, 300, 100, 460, 430, [&](const Rgb& p) { return near(p, green); }), 0);
    EXPECT_GT(count(pic, 440, 440, 460, 460, [&](const Rgb& p) { return near(p, green); }), 0);
    EXPECT_GT(count(pic, 460, 100, 900, 500, [&](const Rgb& p) { return near(p, green); }), 400 * 390);
    for (const Entity t : texts) {
        const ui::ComputedNode& c = *w.get<ui::ComputedNode>(t);
        EXPECT_GT(c.height, 2 * w.get<ui::UiText>(t)->font_size - 1) << "wrapped onto several lines";
        const auto x0 = static_cast<std::uint32_t>(c.x), y0 = static_cast<std::uint32_t>(c.y);
        EXPECT_GT(count(pic, x0, y0, x0 + static_cast<std::uint32_t>(c.width),
                        y0 + static_cast<std::uint32_t>(c.height),
                        [](const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }),
                  100);
    }
    EXPECT_TRUE(near(at(pic, 60, 520), blue)) << "the button";
    EXPECT_EQ(count(pic, 690, 530, 830, 610, [](const Rgb& p) { return p[0] > 200 && p[2] > 200; }), 0)
        << "the hidden node is not drawn";
}

}  // namespace

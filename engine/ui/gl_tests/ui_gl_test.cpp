// The UI drawn by GL into an sRGB target: linear blending, sRGB decoding, borders, rounded corners and text,
// read back as pixel regions. Writes the picture to ui_gl.png in the build tree for a look.
#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/ui/gl_pass.hpp"
#include "engine/ui/plugin.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace engine::ui;
using engine::Entity;

constexpr int kWidth = 1024;
constexpr int kHeight = 640;

// A hidden SDL window with a GL 3.3 core context, made once and kept for the whole run: Mesa keeps some
// draw-time memory until the process ends, and unloading the driver would hide where it came from.
// Made current again for each use, as a test with a window of its own may have run in between.
std::string make_shared_context_current() {
    static SDL_Window* window = nullptr;
    static SDL_GLContext context = nullptr;
    static const std::string error = [] {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string(SDL_GetError());
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("ui", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) return std::string(SDL_GetError());
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) return std::string(SDL_GetError());
        return std::string();
    }();
    if (!error.empty()) return error;
    if (SDL_GL_MakeCurrent(window, context) != 0) return std::string(SDL_GetError());
    return {};
}

// An SRGB8_ALPHA8 framebuffer to draw into, cleared to black, with sRGB encoding on.
class GlTarget {
  public:
    GlTarget() : error_(make_shared_context_current()) {
        if (!error_.empty()) return;
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            error_ = "framebuffer incomplete";
        glEnable(GL_FRAMEBUFFER_SRGB);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~GlTarget() {
        if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
        if (colour_ != 0) glDeleteRenderbuffers(1, &colour_);
    }
    GlTarget(const GlTarget&) = delete;
    GlTarget& operator=(const GlTarget&) = delete;
    const std::string& error() const { return error_; }

    // RGBA rows from the top of the picture down.
    std::vector<std::uint8_t> read() const {
        std::vector<std::uint8_t> gl_rows(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, gl_rows.data());
        std::vector<std::uint8_t> out(gl_rows.size());
        const std::size_t row = static_cast<std::size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(gl_rows.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * row), row,
                        out.begin() + static_cast<std::ptrdiff_t>(y * row));
        return out;
    }

  private:
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    std::string error_;
};

struct Picture {
    std::vector<std::uint8_t> rgba;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // Pixels in [x0, x1) × [y0, y1) brighter than `level` in any channel.
    int bright(int x0, int y0, int x1, int y1, int level) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto p = at(x, y);
                if (p[0] > level || p[1] > level || p[2] > level) ++n;
            }
        return n;
    }
};

Entity placed(engine::World& w, float x, float y, float width, float height) {
    Node n;
    n.position_type = PositionType::Absolute;
    n.left = Val::px(x);
    n.top = Val::px(y);
    n.width = Val::px(width);
    n.height = Val::px(height);
    return w.spawn_with(n);
}

TEST(UiGl, DrawsPanelsTextAndColoursInLinearLight) {
    GlTarget target;
    ASSERT_EQ(target.error(), "");
    engine::App app;
    app.add_plugins(UiPlugin{});
    app.insert_resource(UiViewport{kWidth, kHeight, 1.0f});
    engine::World& w = app.world();

    const Entity half_white = placed(w, 20, 20, 200, 100);
    w.insert(half_white, BackgroundColour{{1, 1, 1, 0.5f}});
    const Entity grey = placed(w, 240, 20, 100, 100);
    w.insert(grey, BackgroundColour{{0.5f, 0.5f, 0.5f, 1}});

    const Entity panel = placed(w, 40, 160, 420, 400);
    Node panel_node = *w.get<Node>(panel);
    panel_node.border = UiRect::all(6);
    panel_node.padding = UiRect::all(12);
    panel_node.flex_direction = FlexDirection::Column;
    panel_node.align_items = Align::Center;
    w.insert(panel, panel_node);
    w.insert(panel, BackgroundColour{{0.18f, 0.19f, 0.22f, 1}});
    w.insert(panel, BorderColour{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}});
    w.insert(panel, BorderRadius::all({24.0f, std::nullopt}));
    std::vector<Entity> texts;
    for (const float size : {20.0f, 26.0f, 30.0f}) {
        Node line;
        line.width = Val::percent(100);
        const Entity t = w.spawn_with(
            line,
            UiText{"Der schnelle braune Fuchs springt über den faulen Hund", size, {1, 1, 1, 1}, true, true});
        w.set_parent(t, panel);
        texts.push_back(t);
    }

    app.update_by(engine::Duration{0});
    draw_ui(w, kWidth, kHeight);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const Picture pic{target.read()};
    const auto saved =
        engine::save_png(engine::CapturedImage{kWidth, kHeight, pic.rgba}, ZANDREL_UI_GL_OUT "/ui_gl.png");
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error());

    // 50 % white over black blends in linear light: 0.5 linear is 187.5 in sRGB.
    for (const auto& p : {pic.at(30, 30), pic.at(210, 110)}) {
        EXPECT_GE(p[0], 187);
        EXPECT_LE(p[0], 188);
    }
    // An opaque sRGB 0.5 grey comes back as it went in.
    const auto g = pic.at(290, 70);
    EXPECT_GE(g[0], 127);
    EXPECT_LE(g[0], 128);
    EXPECT_EQ(pic.at(19, 19), (std::array<int, 3>{0, 0, 0}));

    // Borders lie inside the panel, each side in its colour; the rounded corner leaves the corner pixel
    // black.
    EXPECT_EQ(pic.at(42, 360), (std::array<int, 3>{255, 0, 0}));     // left
    EXPECT_EQ(pic.at(457, 360), (std::array<int, 3>{0, 255, 0}));    // right
    EXPECT_EQ(pic.at(250, 162), (std::array<int, 3>{0, 0, 255}));    // top
    EXPECT_EQ(pic.at(250, 557), (std::array<int, 3>{255, 255, 0}));  // bottom
    EXPECT_EQ(pic.at(39, 360), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(pic.at(41, 161), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(pic.at(47, 540), (std::array<int, 3>{46, 48, 56}));  // the panel's fill (0.18, 0.19, 0.22)

    // Each text draws white glyph pixels inside its own node and several lines deep.
    for (const Entity t : texts) {
        const ComputedNode& c = *w.get<ComputedNode>(t);
        EXPECT_GT(c.height, 2 * w.get<UiText>(t)->font_size - 1);
        const int x0 = static_cast<int>(c.x), y0 = static_cast<int>(c.y);
        const int x1 = static_cast<int>(c.x + c.width), y1 = static_cast<int>(c.y + c.height);
        EXPECT_GT(pic.bright(x0, y0, x1, y1, 200), 100);
    }
    EXPECT_EQ(pic.bright(470, 160, 1024, 640, 10), 0);  // nothing right of the panel

    release_ui_gl(w);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(UiGl, ZeroSizeDrawsNothingWithoutGlError) {
    GlTarget target;
    ASSERT_EQ(target.error(), "");
    engine::App app;
    app.add_plugins(UiPlugin{});
    const Entity e = placed(app.world(), 0, 0, 100, 100);
    app.world().insert(e, BackgroundColour{{1, 1, 1, 1}});
    app.update_by(engine::Duration{0});
    draw_ui(app.world(), 0, 0);
    draw_ui(app.world(), kWidth, kHeight);  // the viewport is still empty
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Picture{target.read()}.bright(0, 0, kWidth, kHeight, 0), 0);
    release_ui_gl(app.world());
}

}  // namespace

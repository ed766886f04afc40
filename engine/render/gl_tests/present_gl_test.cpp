// What reaches the window: the pixels the X server holds for the game window after a frame, read back
// through X, against the picture the renderer captured.
#include "gl_fixture.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fmt/format.h>

#include <bit>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using engine::Colour;
using render_gl_test::GlScene;
using render_gl_test::Pixel;

using Present = GlScene;

struct XWindow {
    Display* display = nullptr;
    Window window = 0;
};

XWindow x_window_of(engine::World& world) {
    const auto* native = world.resource<engine::NativeWindow>();
    if (native == nullptr || native->sdl_window() == nullptr) return {};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(native->sdl_window()), &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

// The window's pixels as the X server has them, RGBA from the top-left; empty when they cannot be read.
engine::CapturedImage x_window_pixels(engine::World& world) {
    engine::CapturedImage out;
    const XWindow target = x_window_of(world);
    if (target.display == nullptr) return out;
    Display* display = target.display;
    XSync(display, False);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, target.window, &attributes) == 0) return out;
    // XDestroyImage is a macro, so it cannot be handed over as a function.
    struct Destroy {
        void operator()(XImage* image) const { XDestroyImage(image); }
    };
    const std::unique_ptr<XImage, Destroy> image(
        XGetImage(display, target.window, 0, 0, static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
    if (!image) return out;
    out.width = static_cast<std::uint32_t>(attributes.width);
    out.height = static_cast<std::uint32_t>(attributes.height);
    out.rgba.resize(std::size_t{out.width} * out.height * 4);
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        return static_cast<std::uint8_t>((pixel & mask) >> std::countr_zero(mask));
    };
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const unsigned long p = XGetPixel(image.get(), static_cast<int>(x), static_cast<int>(y));
            std::uint8_t* o = &out.rgba[(std::size_t{y} * out.width + x) * 4];
            o[0] = channel(p, image->red_mask);
            o[1] = channel(p, image->green_mask);
            o[2] = channel(p, image->blue_mask);
            o[3] = 255;
        }
    return out;
}

// Greys across the whole range, the darkest steps included (where a decode and re-encode of the picture
// would round differently), two colours whose channels differ, so a swapped channel order shows, a tilted
// square whose edges multisampling blends with the greys behind, and an overlay drawn over all of it. Without
// multisampling the picture is copied to the window; with it, resolved straight into the window.
TEST_F(Present, TheWindowShowsTheCapturedPictureByteForByte) {
    const float greys[] = {0, 1, 2, 3, 10, 64, 127, 128, 188, 254, 255};
    const float band = static_cast<float>(W) / 13.0f;
    float left = -static_cast<float>(W) / 2.0f;
    for (const float g : greys) {
        rect({left, -320.0f}, {left + band, 320.0f}, 0.0f, Colour::srgb(g / 255.0f, g / 255.0f, g / 255.0f));
        left += band;
    }
    rect({left, -320.0f}, {left + band, 320.0f}, 0.0f, Colour::srgb(1.0f, 128.0f / 255.0f, 0.0f));
    rect({left + band, -320.0f}, {left + 2.0f * band, 320.0f}, 0.0f, Colour::srgb(0.1f, 0.2f, 0.9f));
    const engine::Entity tilted = rect({-120, -300}, {120, -60}, 1.0f, Colour::srgb(0.9f, 0.3f, 0.05f));
    world().get_mut<engine::Transform>(tilted)->rotation = glm::angleAxis(0.4f, glm::vec3(0, 0, 1));
    // The overlay: a strip of a linear colour, which the window's target encodes as sRGB.
    world().resource<engine::RenderOverlays>()->add(
        0, "strip", [](engine::World&, const engine::OverlayFrame&) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, static_cast<GLint>(H) - 100, static_cast<GLsizei>(W), 60);
            glClearColor(0.2f, 0.6f, 0.05f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        });
    struct Case {
        std::uint32_t samples;
        bool resolved_into_window;
    };
    std::vector<std::size_t> blues_across_the_edge;
    for (const Case c : {Case{1, false}, Case{4, true}}) {
        SCOPED_TRACE(fmt::format("{} samples", c.samples));
        world().get_mut<engine::RenderCamera>(camera)->msaa_samples = c.samples;
        // Other gl tests may run at the same time on the same X server, and a window of theirs lying over
        // this one hides its pixels from X: the window is raised, drawn and read again, up to three times.
        engine::CapturedImage shot, shown;
        std::vector<std::string> differences;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (const XWindow x = x_window_of(world()); x.display != nullptr) {
                XRaiseWindow(x.display, x.window);
                XSync(x.display, False);
            }
            frame();
            EXPECT_EQ(engine::gpu_stats(world()).resolved_into_window, c.resolved_into_window);
            shot = picture();
            shown = x_window_pixels(world());
            ASSERT_EQ(shown.width, W);
            ASSERT_EQ(shown.height, H);
            differences.clear();
            for (std::uint32_t y = 0; y < H; y += 3)
                for (std::uint32_t x = 0; x < W; ++x) {
                    Pixel want = px(shot, x, y);
                    want[3] = 255;
                    const Pixel got = px(shown, x, y);
                    if (got != want && differences.size() < 5)
                        differences.push_back(fmt::format("at {}, {}: picture {} {} {}, window {} {} {}", x,
                                                          y, want[0], want[1], want[2], got[0], got[1],
                                                          got[2]));
                }
            if (differences.empty()) break;
        }
        for (const std::string& d : differences) ADD_FAILURE() << d;
        // The bands and the overlay really are what they were drawn as.
        EXPECT_EQ(px(shown, static_cast<std::uint32_t>(band * 0.5f), 300), (Pixel{0, 0, 0, 255}));
        EXPECT_EQ(px(shown, static_cast<std::uint32_t>(band * 1.5f), 300), (Pixel{1, 1, 1, 255}));
        EXPECT_EQ(px(shown, static_cast<std::uint32_t>(band * 7.5f), 300), (Pixel{128, 128, 128, 255}));
        EXPECT_EQ(px(shown, static_cast<std::uint32_t>(band * 11.5f), 300), (Pixel{255, 128, 0, 255}));
        EXPECT_EQ(px(shown, 10, 70), (Pixel{124, 203, 63, 255}));
        std::set<int> blues;
        for (std::uint32_t x = 0; x < W; ++x) blues.insert(px(shown, x, H / 2 + 180)[2]);
        blues_across_the_edge.push_back(blues.size());
    }
    EXPECT_GT(blues_across_the_edge[1], blues_across_the_edge[0]) << "samples smooth the square's edges";
}

}  // namespace

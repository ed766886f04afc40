// Drawing after the world: code that draws on top of every camera's picture (the UI) registers a callback
// here. Callbacks run each frame, in ascending order (ties by registration), after the world passes and
// before the picture is shown, with the window's colour target bound.
#pragma once

#include "engine/ecs/world.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// What an overlay draws into. The bound framebuffer is `framebuffer` (an sRGB-encoded colour target: an
// SRGB8_ALPHA8 texture, or the window's own framebuffer, 0, which may lack alpha; GL origin bottom-left,
// GL_FRAMEBUFFER_SRGB on: write linear colours and blending happens in linear light),
// the viewport covers it, depth and stencil tests are off, blending is off and face culling is off. A
// callback may change any GL state; the renderer sets what it needs again afterwards.
struct OverlayFrame {
    std::uint32_t framebuffer = 0;
    std::uint32_t physical_width = 0;
    std::uint32_t physical_height = 0;
    float scale_factor = 1.0f;
};

using OverlayDraw = std::function<void(World&, const OverlayFrame&)>;

// A main-thread resource that the render plugin inserts. Overlays run only when a GL renderer draws a
// window of non-zero size.
class RenderOverlays {
  public:
    void add(int order, std::string name, OverlayDraw draw);

    struct Entry {
        int order = 0;
        std::size_t sequence = 0;
        std::string name;
        OverlayDraw draw;
    };
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

}  // namespace engine

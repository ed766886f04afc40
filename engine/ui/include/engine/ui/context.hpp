// The Dear ImGui context behind the UI: the baked fonts text is measured with, and the draw list each frame's
// UI is drawn into. No .ini file, no keyboard navigation, and no keys are ever fed to it.
#pragma once

#include "engine/core/result.hpp"

#include <memory>
#include <string>

struct ImDrawData;
struct ImDrawList;
struct ImFont;
struct ImFontAtlas;
struct ImVec2;

namespace engine::ui {

class UiContext {
  public:
    // The font sizes (logical pixels) baked from the built-in DejaVu Sans.
    static constexpr float kBakedSizes[] = {16.0f, 20.0f, 26.0f, 30.0f};

    // Creates the context and builds the font atlas on the CPU (no GPU needed). When the built-in font cannot
    // be used, ImGui's own 13 px font stands in and an error is logged.
    static Result<UiContext, std::string> create();

    UiContext(UiContext&&) noexcept;
    UiContext& operator=(UiContext&&) noexcept;
    ~UiContext();

    // The baked font that draws text of this physical pixel size best (ImGui scales it to the exact size).
    const ImFont& font_for(float physical_px) const;
    bool using_fallback_font() const;
    ImFontAtlas& atlas();
    // Where the atlas keeps an opaque white texel, for untextured shapes.
    ImVec2 white_pixel_uv() const;

    // One frame of drawing: begin gives the list to draw into (physical pixels, origin top-left); end closes
    // the frame and returns its draw data, which stays valid until the next begin.
    ImDrawList& begin_frame(float width, float height);
    const ImDrawData& end_frame();
    // The last finished frame's draw data, or nullptr before the first.
    const ImDrawData* draw_data() const;

  private:
    struct State;
    explicit UiContext(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace engine::ui

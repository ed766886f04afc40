// Draws the UI's ImGui draw data with OpenGL 3.3 core: vertex colours are sRGB and decoded to linear, so with
// GL_FRAMEBUFFER_SRGB on an sRGB target the UI blends in linear light like the world. Needs a current
// context.
#pragma once

#include "engine/core/result.hpp"
#include "engine/ecs/world.hpp"

#include <cstdint>
#include <string>

struct ImDrawData;

namespace engine::ui {

class UiContext;

class UiGlPass {
  public:
    // Compiles the program and uploads the font atlas (and hands its texture to the atlas for the draw
    // lists).
    static Result<UiGlPass, std::string> create(UiContext& context);

    UiGlPass(UiGlPass&& other) noexcept;
    UiGlPass& operator=(UiGlPass&& other) noexcept;
    UiGlPass(const UiGlPass&) = delete;
    UiGlPass& operator=(const UiGlPass&) = delete;
    // Frees the GL objects; the context they were made in must be current.
    ~UiGlPass();

    // Draws into the bound framebuffer of this size in physical pixels (the draw data's coordinates). A zero
    // size draws nothing. Leaves blending and the scissor test off.
    void draw(const ImDrawData& data, int framebuffer_width, int framebuffer_height) const;

  private:
    UiGlPass() = default;
    void release();

    std::uint32_t program_ = 0;
    std::uint32_t vertex_array_ = 0;
    std::uint32_t vertex_buffer_ = 0;
    std::uint32_t index_buffer_ = 0;
    std::uint32_t atlas_ = 0;
    std::int32_t projection_location_ = -1;
};

// The overlay step: draws the last prepared UI frame into the bound framebuffer. The GL pass is made on the
// first call (with the context current) and kept as a main-thread resource; a failure is logged once. With a
// window's GL renderer the pass keeps that window (and so its context) alive until the pass is freed, so the
// world can go in any order.
void draw_ui(World& world, int framebuffer_width, int framebuffer_height);
// Frees the GL pass that draw_ui made (and lets go of the window it kept). With a context of one's own, call
// it while that context is still current, before it goes.
void release_ui_gl(World& world);

}  // namespace engine::ui

// Cameras: where a camera draws (window or image, viewport), how it clears, its multisampling and its
// orthographic projection, whose `area` the camera update computes from the viewport each frame.
#pragma once

#include "engine/render/assets.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/image.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>

namespace engine {

// A rectangle in physical pixels from the target's top-left corner.
struct Viewport {
    glm::uvec2 position{0u};
    glm::uvec2 size{0u};
    float min_depth = 0.0f;
    float max_depth = 1.0f;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct RenderTarget {
    enum class Kind : std::uint8_t { Window, Image };
    Kind kind = Kind::Window;
    AssetHandle<Image> image;   // Kind::Image: a render-target image
    float scale_factor = 1.0f;  // Kind::Image; a window target uses the window's
    static RenderTarget window() { return {}; }
    static RenderTarget to_image(AssetHandle<Image> image, float scale_factor = 1.0f) {
        return {Kind::Image, std::move(image), scale_factor};
    }
};

struct ClearConfig {
    enum class Mode : std::uint8_t { Default, Custom, None };
    Mode mode = Mode::Default;  // Default: the ClearColour resource
    Colour colour;
};

struct RenderCamera {
    // Cameras draw in ascending order, ties by entity.
    std::int32_t order = 0;
    bool active = true;
    // None: the whole target.
    std::optional<Viewport> viewport;
    RenderTarget target;
    // The clear covers the whole target, so letterbox bars show it.
    ClearConfig clear;
    // 1 = none; other counts are clamped to what the driver offers (logged once).
    std::uint32_t msaa_samples = 1;

    // Written by the camera update: the target's size in physical px (0 × 0 while unknown).
    glm::uvec2 target_size{0u};
    // The viewport in effect (the given one, clamped into the target, or the whole target).
    Viewport effective_viewport() const;
};

struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct ViewExtent {
    enum class Kind : std::uint8_t { Height, Size };
    Kind kind = Kind::Height;
    float width = 0.0f;  // Size only
    float height = 1.0f;
    // A fixed height; the width follows the viewport's aspect.
    static ViewExtent Height(float h) { return {Kind::Height, 0.0f, h}; }
    // Both fixed: the picture stretches with the viewport.
    static ViewExtent Size(float w, float h) { return {Kind::Size, w, h}; }
    friend bool operator==(const ViewExtent&, const ViewExtent&) = default;
};

struct OrthoProjection {
    float near = -1000.0f;
    float far = 1000.0f;
    // Where the camera's position lies within the view, (0, 0) bottom-left … (1, 1) top-right.
    glm::vec2 origin{0.5f, 0.5f};
    ViewExtent extent;
    float scale = 1.0f;
    // Computed: the view's rectangle relative to the camera's position, in world units.
    Rect area;

    // Recomputes `area` for a viewport of this size in physical px; a zero-size viewport leaves it as it was.
    void update(float viewport_width, float viewport_height);
    // Clip from view: x, y from `area`, depth = (z − near) / (far − near); flip_y for image targets, whose
    // first texel row is the top of the view.
    glm::mat4 matrix(bool flip_y) const;
    friend bool operator==(const OrthoProjection&, const OrthoProjection&) = default;
};

// Sets every camera's target size and its projection's area (first in the renderer's PostUpdate work).
void update_cameras(World& world);

}  // namespace engine

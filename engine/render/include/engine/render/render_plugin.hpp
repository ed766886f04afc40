// The render plugin: asset stores, transform propagation, visibility and camera updates in PostUpdate, and
// the GL renderer that draws every active camera after Last, then overlays, then presents.
#pragma once

#include "engine/core/result.hpp"
#include "engine/ecs/app.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct RenderPlugin {
    // Without GL: everything but the drawing (also chosen when the window is headless).
    bool headless = false;
    void build(App& app) const;
};

// GL objects alive now, for leak checks and statistics.
struct GpuStats {
    std::size_t meshes = 0;
    std::size_t textures = 0;
    std::size_t material_buffers = 0;
    std::size_t programs = 0;
    std::size_t targets = 0;
    std::uint32_t frames = 0;
    // The last frame was resolved straight into the window rather than copied there.
    bool resolved_into_window = false;
};
GpuStats gpu_stats(const World& world);

// The last drawn window picture, RGBA8 sRGB, top row first.
struct CapturedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    // (x, y) from the top-left.
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return &rgba[(std::size_t{y} * width + x) * 4];
    }
};
Result<CapturedImage, std::string> capture_window(World& world);
// The content of a render-target image as drawn (top row first).
Result<CapturedImage, std::string> capture_image(World& world, const AssetHandle<Image>& image);
Result<void, std::string> save_png(const CapturedImage& image, const std::string& path);

// The std140 offsets that GL reports for a custom material's uniform block, by member name; for checking a
// material's byte table against its shader.
struct UniformOffset {
    std::string name;
    std::int32_t offset = 0;
};
Result<std::vector<UniformOffset>, std::string> material_block_offsets(
    World& world, const AssetHandle<CustomMaterial>& material);

// Everything one frame draws, built without GL (visibility, sorting, uniform packing); the GL renderer
// executes it. Exposed for benchmarks and tests.
struct DrawItem {
    enum class Kind : std::uint8_t { Colour, Custom, Sprite };
    Kind kind = Kind::Colour;
    Entity entity;
    AssetId mesh;      // Colour, Custom
    AssetId material;  // Colour, Custom
    const Sprite* sprite = nullptr;
    float z = 0.0f;  // world z (+ depth bias), the transparent sort key
    bool blend = false;
    std::uint32_t packed = 0;  // index of its 16 floats (model matrix) in FramePlan::packed
    float depth_bias = 0.0f;
    LayerMask layers;
    WorldBounds bounds;
};
struct CameraPlan {
    Entity entity;
    std::int32_t order = 0;
    RenderTarget target;
    glm::uvec2 target_size{0u};
    Viewport viewport;
    std::uint32_t msaa_samples = 1;
    bool clear = true;
    Colour clear_colour;
    glm::mat4 view_proj{1.0f};
    glm::vec3 position{0.0f};
    std::vector<std::uint32_t> opaque;       // indices into FramePlan::items
    std::vector<std::uint32_t> transparent;  // back to front
};
struct FramePlan {
    std::vector<DrawItem> items;
    std::vector<float> packed;
    std::vector<CameraPlan> cameras;
    void clear() {
        items.clear();
        packed.clear();
        cameras.clear();
    }
};
void prepare_frame(World& world, FramePlan& plan);

}  // namespace engine

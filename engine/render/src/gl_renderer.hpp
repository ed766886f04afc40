// The GL 3.3 renderer's state: uploaded meshes, textures, material buffers, compiled programs and the
// colour targets (the window's, render-target images', multisampled ones). Private to engine/render.
#pragma once

#include "engine/render/gl_program.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/window.hpp"

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "drawables.hpp"
#include "pass_timing.hpp"

namespace engine {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei index_count = 0;
    bool uvs = false, colours = false;
    std::optional<glm::mat2> uv_per_local;  // see Mesh::uv_per_local
    bool valid = false;
    std::uint64_t version = 0;
};
struct GpuTexture {
    GLuint texture = 0;
    std::uint32_t width = 0, height = 0;
    bool render_target = false;
    bool valid = false;
    std::uint64_t version = 0;
};
struct GpuMaterialBuffer {
    GLuint buffer = 0;
    std::size_t size = 0;
    std::uint64_t version = 0;
};
// Colour (a texture, or a renderbuffer when multisampled) + depth renderbuffer + framebuffer.
struct GpuTarget {
    GLuint fbo = 0, colour_texture = 0, colour_rb = 0, depth_rb = 0;
    glm::uvec2 size{0u};
    GLint samples = 0;
};
struct GpuProgram {
    GLuint id = 0;
    bool valid = false;
    GLint model = -1, depth_bias = -1, colour = -1, uv_transform = -1, texture = -1;
    std::map<std::string, GLint, std::less<>> samplers;
};

class GlRenderer {
  public:
    explicit GlRenderer(NativeWindow window);
    ~GlRenderer();
    GlRenderer(GlRenderer&&) noexcept;
    GlRenderer& operator=(GlRenderer&&) noexcept;

    struct Impl;
    Impl& impl() const { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

struct GlRenderer::Impl {
    NativeWindow window;
    GLint max_samples = 1;
    GLuint view_ubo = 0, white = 0;
    GpuMesh quad;
    std::unordered_map<AssetId, GpuMesh, AssetIdHash> meshes;
    std::unordered_map<AssetId, GpuTexture, AssetIdHash> textures;
    std::unordered_map<AssetId, GpuMaterialBuffer, AssetIdHash> buffers;
    std::unordered_map<AssetId, GpuTarget, AssetIdHash> image_targets;
    std::map<std::string, GpuProgram> programs;
    // The picture is drawn into `window_target` and copied to the window, or, where the window's own
    // framebuffer is sRGB-encoded and every camera drawing to it resolves a multisampled picture, resolved
    // straight into the window (`direct`). Capturing a direct frame draws it again into `window_target`.
    GpuTarget window_target;
    bool window_srgb = false;
    bool last_direct = false;
    glm::uvec2 last_size{0u};
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, GpuTarget> msaa_targets;
    std::set<std::uint32_t> msaa_logged;
    FramePlan plan;
    std::uint32_t frames = 0;
    std::unique_ptr<PassTimer> pass_timer;  // benchmark builds only

    explicit Impl(NativeWindow w) : window(std::move(w)) {}
    void init();
    void release_all();

    const GpuMesh* mesh(const AssetStore<Mesh>& store, const AssetId& id);
    const GpuTexture* texture(const AssetStore<Image>& store, const AssetId& id);
    GLuint material_buffer(const CustomMaterial& material, const AssetId& id, std::uint64_t version);
    GpuProgram* program(const ShaderChunks& chunks, const Shader* vertex, const Shader* fragment,
                        const std::string& key, std::vector<std::string> defines);
    // A framebuffer drawing into the image's texture; null when the image is no render target.
    const GpuTarget* image_target(const AssetStore<Image>& store, const AssetId& id);
    bool ensure_window_target(glm::uvec2 size);
    const GpuTarget* msaa_target(glm::uvec2 size, std::uint32_t samples);

    void forget_mesh(const AssetId& id);
    void forget_texture(const AssetId& id);
    void forget_buffer(const AssetId& id);
};

}  // namespace engine

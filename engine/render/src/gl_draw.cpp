// Drawing one frame with GL: every camera's passes into its target (multisampled when asked), the
// overlays, and the picture resolved straight into the window or copied there; plus capture, statistics
// and the release of removed assets.
#include "builtin_shaders.hpp"
#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "gl_renderer.hpp"

#include <fmt/format.h>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat2x2.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <fstream>

namespace engine {
namespace {

// Draws a prepared frame with GL and can read the picture back. draw_frame fills g.plan, decides
// whether the cameras can resolve straight into the window, and hands the chosen target to
// draw_picture, which clears it, runs the cameras and then the overlays. A camera's items go
// through draw_item to draw_colour or draw_custom, which take GPU objects from the shared
// GlRenderer::Impl. Afterwards last_direct and last_size are recorded, because capture_window
// needs them, with the plan, to find the picture or draw it again.
constexpr std::string_view kTarget = "render";

const Shader& colour_shader() {
    static const Shader shader{"colour", shaders::kColour};
    return shader;
}

// Built by stores_of once every resource has been found, so the drawing functions use the
// references without null checks.
struct Stores {
    const AssetStore<Mesh>& meshes;
    const AssetStore<Image>& images;
    const AssetStore<ColourMaterial>& colours;
    const AssetStore<CustomMaterial>& customs;
    const AssetStore<Shader>& shaders;
    const ShaderChunks& chunks;
};

// The names match the #ifdefs of the mesh2d chunk, so a shader declares an attribute only when the
// mesh supplies it. They change the compiled program, so a program key must tell the layouts
// apart.
std::vector<std::string> layout_defines(const GpuMesh& mesh) {
    std::vector<std::string> d;
    if (mesh.uvs) d.emplace_back("VERTEX_UVS");
    if (mesh.colours) d.emplace_back("VERTEX_COLORS");
    return d;
}

// Texture for a draw: the image's, white when none is asked for, null when the image is not there (yet).
const GpuTexture* lookup_texture(GlRenderer::Impl& g, const Stores& s,
                                 const std::optional<AssetHandle<Image>>& image, bool& missing) {
    missing = false;
    if (!image) return nullptr;
    const GpuTexture* t = g.texture(s.images, image->id());
    // A null result alone is ambiguous; this flag tells an image that is not there (skip the draw)
    // from no image asked for (bind white).
    missing = t == nullptr;
    return t;
}

// Serves both sprites and colour meshes. Texture and program are looked up before any GL state is
// set, so a skipped draw leaves the state as it was.
void draw_colour(GlRenderer::Impl& g, const Stores& s, const GpuMesh& mesh, const float* model, Colour colour,
                 const glm::mat3& uv_transform, const std::optional<AssetHandle<Image>>& image) {
    bool missing = false;
    const GpuTexture* tex = lookup_texture(g, s, image, missing);
    if (missing) return;
    const std::string key = fmt::format("colour|{}|{}", mesh.uvs, mesh.colours);
    GpuProgram* p = g.program(s.chunks, &colour_shader(), &colour_shader(), key, layout_defines(mesh));
    if (p == nullptr) return;
    glUseProgram(p->id);
    glUniformMatrix4fv(p->model, 1, GL_FALSE, model);
    // mesh2d_clip adds this uniform to z in every shader that uses it; colour draws have no bias
    // to add.
    glUniform1f(p->depth_bias, 0.0f);
    glUniform4f(p->colour, colour.r, colour.g, colour.b, colour.a);
    glUniformMatrix3fv(p->uv_transform, 1, GL_FALSE, glm::value_ptr(uv_transform));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex != nullptr ? tex->texture : g.white);
    glUniform1i(p->texture, 0);
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr);
}

// The camera a draw goes through: its view-projection and the pixels its viewport covers.
struct DrawView {
    const glm::mat4& view_proj;
    glm::uvec2 pixels;
};

DrawFootprint footprint(const DrawView& view, const float* model, const GpuMesh& mesh) {
    DrawFootprint f;
    f.uvs = mesh.uvs;
    // uv_linear stays false and both steps stay zero, so a draw_variant must check the flag before
    // reading them.
    if (!mesh.uv_per_local) return f;
    const glm::mat4 m = view.view_proj * glm::make_mat4(model);
    // Clip x and y run from −1 to 1 over the viewport's pixels; orthographic, so w stays 1.
    const glm::vec2 half(static_cast<float>(view.pixels.x) / 2.0f, static_cast<float>(view.pixels.y) / 2.0f);
    // Columns are the pixel movement per unit of local x and y. A viewport 200 pixels wide showing
    // 100 world units has a clip scale of 0.02; times half the width, 100, that is 2 pixels per
    // unit.
    const glm::mat2 pixels_per_local{glm::vec2(m[0]) * half, glm::vec2(m[1]) * half};
    // The inverse gives local units per pixel, so the product is UV per pixel. With 2 pixels per
    // unit and 0.01 UV per unit, one pixel step changes the UV by 0.005.
    const glm::mat2 uv_per_pixel = *mesh.uv_per_local * glm::inverse(pixels_per_local);
    f.uv_linear = true;
    f.uv_dx = uv_per_pixel[0];
    f.uv_dy = uv_per_pixel[1];
    return f;
}

void draw_custom(GlRenderer::Impl& g, const Stores& s, const DrawView& view, const GpuMesh& mesh,
                 const float* model, const AssetId& id) {
    const CustomMaterial* m = s.customs.get(id);
    if (m == nullptr) return;
    const Shader* vs = s.shaders.get(m->vertex_shader);
    const Shader* fs = s.shaders.get(m->fragment_shader);
    if (vs == nullptr || fs == nullptr) return;
    std::vector<std::string> defines = layout_defines(mesh);
    defines.insert(defines.end(), m->defines.begin(), m->defines.end());
    // The choice is made per draw and joins the defines before the key is built, so one material
    // can use several programs, one for each variant it returns.
    if (m->draw_variant)
        if (const std::string_view variant = m->draw_variant(footprint(view, model, mesh)); !variant.empty())
            defines.emplace_back(variant);
    // The key holds all that shapes the program: both shader ids with their versions, and the
    // defines. An edited shader has a new version and so a new key, which keeps the program built
    // from the old source from being picked.
    std::string key = fmt::format("custom|{}:{}:{}|{}:{}:{}|{}", m->vertex_shader.id().hi,
                                  m->vertex_shader.id().lo, s.shaders.version(m->vertex_shader.id()),
                                  m->fragment_shader.id().hi, m->fragment_shader.id().lo,
                                  s.shaders.version(m->fragment_shader.id()), fmt::join(defines, ","));
    GpuProgram* p = g.program(s.chunks, vs, fs, key, defines);
    if (p == nullptr) return;
    // Every texture first: a missing image skips the whole draw.
    std::vector<GLuint> units;
    // units[i] belongs to m->textures[i]; the binding loop below relies on the two having the same
    // order and length.
    for (const MaterialTexture& t : m->textures) {
        bool missing = false;
        const GpuTexture* tex = lookup_texture(g, s, t.image, missing);
        if (missing) return;
        units.push_back(tex != nullptr ? tex->texture : g.white);
    }
    glUseProgram(p->id);
    glUniformMatrix4fv(p->model, 1, GL_FALSE, model);
    glUniform1f(p->depth_bias, m->depth_bias);
    // Uniform buffer binding 1 is the material's; draw_camera binds the View block's buffer to 0.
    // A buffer of 0 means there is nothing to bind.
    if (const GLuint buffer = g.material_buffer(*m, id, s.customs.version(id)); buffer != 0) {
        const GLuint block = glGetUniformBlockIndex(p->id, m->block_name.c_str());
        // The index is invalid when the linked program has no active block of that name, for
        // instance because the shader never reads it; the draw then goes on without it.
        if (block != GL_INVALID_INDEX) glUniformBlockBinding(p->id, block, 1);
        glBindBufferBase(GL_UNIFORM_BUFFER, 1, buffer);
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Locations are looked up once per program and uniform name. A name the program lacks is
        // cached as −1, which glUniform1i ignores.
        auto it = p->samplers.find(m->textures[i].uniform);
        if (it == p->samplers.end())
            it = p->samplers
                     .emplace(m->textures[i].uniform,
                              glGetUniformLocation(p->id, m->textures[i].uniform.c_str()))
                     .first;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, units[i]);
        glUniform1i(it->second, static_cast<GLint>(i));
    }
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr);
}

void draw_item(GlRenderer::Impl& g, const Stores& s, const DrawView& view, const DrawItem& item) {
    // packed counts whole matrices, not floats: index 3 starts at float 48.
    const float* model = &g.plan.packed[std::size_t{item.packed} * 16];
    switch (item.kind) {
        case DrawItem::Kind::Sprite:
            // All sprites share one quad and pass no size here, so the model matrix must already
            // carry the sprite's rectangle.
            draw_colour(g, s, g.quad, model, item.sprite->colour, glm::mat3(1.0f), item.sprite->image);
            break;
        case DrawItem::Kind::Colour: {
            const GpuMesh* mesh = g.mesh(s.meshes, item.mesh);
            const ColourMaterial* m = s.colours.get(item.material);
            if (mesh == nullptr || m == nullptr) return;
            draw_colour(g, s, *mesh, model, m->colour, m->uv_transform, m->texture);
            break;
        }
        case DrawItem::Kind::Custom: {
            const GpuMesh* mesh = g.mesh(s.meshes, item.mesh);
            if (mesh != nullptr) draw_custom(g, s, view, *mesh, model, item.material);
            break;
        }
    }
}

// Draws one camera: choose the target, clear, set viewport and view block, opaque items,
// transparent items, then resolve if a multisampled target was used. A render-target image that is
// not available skips the camera.
void draw_camera(GlRenderer::Impl& g, const Stores& s, const CameraPlan& c, const GpuTarget& window) {
    const bool image = c.target.kind == RenderTarget::Kind::Image;
    const GpuTarget* target = image ? g.image_target(s.images, c.target.image.id()) : &window;
    if (target == nullptr) return;
    const glm::uvec2 size = target->size;
    const GpuTarget* draw = target;
    if (c.msaa_samples > 1) {
        // The multisampled target does not hold the earlier picture, and the resolve at the end
        // replaces the target's whole colour, so a camera that keeps the picture has to draw into
        // the target directly.
        if (!c.clear) {
            // insert reports true only for a new key, so the warning is logged once and not every
            // frame.
            if (g.msaa_logged.insert(0).second)
                log::warn(kTarget, "a camera that keeps its target's picture draws without multisampling");
        } else if (const GpuTarget* ms = g.msaa_target(size, c.msaa_samples); ms != nullptr) {
            // Without a multisampled target, draw remains the target itself and the camera is
            // drawn with single samples.
            draw = ms;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, draw->fbo);
    glViewport(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
    // glClear obeys the depth mask, so writing must be on before the clear below.
    glDepthMask(GL_TRUE);
    // Depth runs the reverse of GL's default: larger is nearer, so the farthest value, 0, is the
    // empty one and goes with GL_GEQUAL below.
    glClearDepth(0.0);
    if (c.clear) {
        glClearColor(c.clear_colour.r, c.clear_colour.g, c.clear_colour.b, c.clear_colour.a);
        // glClear ignores the viewport, so this wipes the whole target and not only the camera's
        // rectangle.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        // The colour stays but the depth goes, so this camera's items are never hidden by those of
        // an earlier camera.
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    const glm::uvec2 pos = glm::min(c.viewport.position, size);
    // pos is cut to the target first, so this unsigned subtraction cannot wrap.
    const glm::uvec2 ext = glm::min(c.viewport.size, size - pos);
    if (ext.x == 0 || ext.y == 0) return;
    // GL counts rows from the bottom; image targets keep row 0 at the top (their projection is flipped).
    const std::uint32_t y_gl = image ? pos.y : size.y - pos.y - ext.y;
    // In a window 1080 pixels high, a viewport at y 0 with height 270 starts at GL row 810.
    glViewport(static_cast<GLint>(pos.x), static_cast<GLint>(y_gl), static_cast<GLsizei>(ext.x),
               static_cast<GLsizei>(ext.y));
    glDepthRange(c.viewport.min_depth, c.viewport.max_depth);

    // Same layout as the std140 View block: 16 floats of view_proj, then camera_position as a
    // vec4. A change to either must be made in both.
    float view[20];
    std::copy_n(glm::value_ptr(c.view_proj), 16, view);
    view[16] = c.position.x;
    view[17] = c.position.y;
    view[18] = c.position.z;
    view[19] = 1.0f;
    glBindBuffer(GL_UNIFORM_BUFFER, g.view_ubo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof view, view);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, g.view_ubo);

    glEnable(GL_DEPTH_TEST);
    // At equal depth the later draw wins, so the order of the opaque list still decides between
    // items on the same z.
    glDepthFunc(GL_GEQUAL);
    glDisable(GL_BLEND);
    const DrawView pass{c.view_proj, ext};
    for (std::uint32_t i : c.opaque) draw_item(g, s, pass, g.plan.items[i]);
    // Transparent items are still tested against the opaque ones, but do not write depth, so they
    // cannot hide each other; their back-to-front order makes the blend come out right.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 × 0.5 =
    // 0.75, where the colour's factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (std::uint32_t i : c.transparent) draw_item(g, s, pass, g.plan.items[i]);
    // Put back for whatever draws next: with the mask left off, a later depth clear would do
    // nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDepthRange(0.0, 1.0);

    if (draw != target) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, draw->fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->fbo);
        const auto w = static_cast<GLint>(size.x), h = static_cast<GLint>(size.y);
        // Resolving a multisampled framebuffer needs source and destination rectangles of the same
        // size, which is why the multisampled target is requested at the target's size.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
}

// The window target already holds sRGB-encoded bytes, which is what the window shows whether or not its
// framebuffer is sRGB-capable; with sRGB conversion off the blit copies them as they are. A copy through a
// shader that decodes and re-encodes every pixel gave the same bytes at several times the cost on a
// software rasteriser.
void final_copy(GlRenderer::Impl& g, glm::uvec2 size) {
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);  // an overlay may leave it on, and it would clip the copy
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.window_target.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const auto w = static_cast<GLint>(size.x), h = static_cast<GLint>(size.y);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Whether this frame's picture can be resolved straight into the window: the window's framebuffer holds
// sRGB bytes as the intermediate target does, and every camera drawing to the window draws into a
// multisampled target of its own and resolves it, so none needs the depth buffer the window lacks. The
// resolve and the overlays then write the very bytes the copy of the intermediate target would have.
bool resolves_into_window(GlRenderer::Impl& g, glm::uvec2 size) {
    if (!g.window_srgb) return false;
    for (const CameraPlan& c : g.plan.cameras) {
        // Cameras drawing into images never touch the window, so they do not count.
        if (c.target.kind == RenderTarget::Kind::Image) continue;
        // Asks for the same size and sample count as draw_camera will, so a target that cannot be
        // had is noticed before the window is chosen as output.
        if (c.msaa_samples <= 1 || !c.clear || g.msaa_target(size, c.msaa_samples) == nullptr) return false;
    }
    // Also reached when no camera draws to the window: the clear and the overlays need no depth
    // buffer.
    return true;
}

std::optional<Stores> stores_of(World& world) {
    auto* meshes = world.resource<AssetStore<Mesh>>();
    auto* images = world.resource<AssetStore<Image>>();
    auto* colours = world.resource<AssetStore<ColourMaterial>>();
    auto* customs = world.resource<AssetStore<CustomMaterial>>();
    auto* shader_store = world.resource<AssetStore<Shader>>();
    auto* chunks = world.resource<ShaderChunks>();
    if (!meshes || !images || !colours || !customs || !shader_store || !chunks) return std::nullopt;
    return Stores{*meshes, *images, *colours, *customs, *shader_store, *chunks};
}

// The prepared frame drawn into `out` (the window's framebuffer or the intermediate target): the clear,
// every camera, the overlays. `timer` is null where passes are not timed.
void draw_picture(GlRenderer::Impl& g, World& world, const Stores& s, const GpuTarget& out,
                  float scale_factor, PassTimer* timer) {
    const glm::uvec2 size = out.size;
    // Shaders and clears give linear colours; GL encodes them to sRGB on writing and decodes the
    // target for blending.
    glEnable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_CULL_FACE);  // mirrored transforms reverse the winding
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    // The window shows the clear colour even where no camera draws.
    glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
    const auto* clear = world.resource<ClearColour>();
    const Colour cc = clear != nullptr ? clear->colour : Colour::black();
    glClearColor(cc.r, cc.g, cc.b, cc.a);
    glClear(GL_COLOR_BUFFER_BIT);
    if (timer != nullptr) timer->mark("clear");
    // Cameras run in the plan's order, so a later one draws over an earlier one on the same
    // target.
    for (const CameraPlan& c : g.plan.cameras) {
        draw_camera(g, s, c, out);
        if (timer != nullptr) timer->mark(fmt::format("camera {}", c.order));
    }

    if (const auto* overlays = world.resource<RenderOverlays>();
        overlays != nullptr && !overlays->entries().empty()) {
        const OverlayFrame frame{out.fbo, size.x, size.y, scale_factor};
        for (const auto& entry : overlays->entries()) {
            // Set up anew for each entry, because the cameras or the overlay before may have left
            // other state and another framebuffer bound.
            glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
            glViewport(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
            glEnable(GL_FRAMEBUFFER_SRGB);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glDisable(GL_SCISSOR_TEST);
            glDisable(GL_CULL_FACE);
            entry.draw(world, frame);
        }
    }
    if (timer != nullptr) timer->mark("overlays");
}

}  // namespace

void draw_frame(World& world) {
    auto* renderer = world.resource<GlRenderer>();
    const Entity w = primary_window(world);
    if (renderer == nullptr || w.is_null()) return;
    const Window* window = world.get<Window>(w);
    const glm::uvec2 size{window->physical_width, window->physical_height};
    // A minimised window has nothing to draw into.
    if (size.x == 0 || size.y == 0) return;
    const std::optional<Stores> s = stores_of(world);
    if (!s) return;
    GlRenderer::Impl& g = renderer->impl();

    // Must come before resolves_into_window, which reads the plan's cameras. The plan stays in g
    // after the frame, so capture_window can draw it again.
    prepare_frame(world, g.plan);
    const bool direct = resolves_into_window(g, size);
    // The intermediate target is needed only for the copying path; if it cannot be made, the frame
    // is neither drawn nor presented.
    if (!direct && !g.ensure_window_target(size)) return;
    PassTimer* timer = nullptr;
#ifdef ZANDREL_PASS_TIMING
    if (!g.pass_timer) g.pass_timer = std::make_unique<PassTimer>();
    if (g.pass_timer->on()) timer = g.pass_timer.get();
#endif
    if (timer != nullptr) timer->begin_frame();
    GpuTarget window_framebuffer;
    // Only the size is filled in; the default framebuffer stands for the window's own.
    window_framebuffer.size = size;
    draw_picture(g, world, *s, direct ? window_framebuffer : g.window_target, window->scale_factor(), timer);
    if (!direct) {
        final_copy(g, size);
        if (timer != nullptr) timer->mark("copy");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    if (const auto* native = world.resource<NativeWindow>()) native->present();
    if (timer != nullptr) {
        timer->mark("present");
        timer->end_frame();
    }
    // Tells capture_window whether the intermediate target holds this frame or has to be drawn
    // first.
    g.last_direct = direct;
    g.last_size = size;
    ++g.frames;
    // glGetError hands out one recorded error per call, so the queue is drained here; the limit of
    // 8 keeps a context that goes on reporting errors from blocking the frame.
    for (GLenum e = glGetError(), n = 0; e != GL_NO_ERROR && n < 8; e = glGetError(), ++n)
        log::error(kTarget, "GL error 0x{:x} in frame {}", e, g.frames);
}

void release_gpu_assets(World& world) {
    auto* renderer = world.resource<GlRenderer>();
    auto* cache = world.resource<MeshBoundsCache>();
    using Kind = AssetChanged<Mesh>::Kind;
    if (const auto* c = world.resource<AssetFrameChanges<Mesh>>())
        for (const auto& e : c->last_changes)
            if (e.kind == Kind::Removed) {
                if (renderer) renderer->impl().forget_mesh(e.id);
                if (cache) cache->forget(e.id);
            }
    // The mesh loop comes before this return because the bounds cache must forget removed meshes
    // even when there is no GL renderer, as in headless mode.
    if (renderer == nullptr) return;
    if (const auto* c = world.resource<AssetFrameChanges<Image>>())
        for (const auto& e : c->last_changes)
            if (e.kind == AssetChanged<Image>::Kind::Removed) renderer->impl().forget_texture(e.id);
    if (const auto* c = world.resource<AssetFrameChanges<CustomMaterial>>())
        for (const auto& e : c->last_changes)
            if (e.kind == AssetChanged<CustomMaterial>::Kind::Removed) renderer->impl().forget_buffer(e.id);
}

GpuStats gpu_stats(const World& world) {
    GpuStats s;
    const auto* renderer = world.resource<GlRenderer>();
    if (renderer == nullptr) return s;
    const auto& g = renderer->impl();
    s.meshes = g.meshes.size();
    s.textures = g.textures.size();
    s.material_buffers = g.buffers.size();
    s.programs = g.programs.size();
    // The intermediate window target is not included in this count.
    s.targets = g.image_targets.size() + g.msaa_targets.size();
    s.frames = g.frames;
    s.resolved_into_window = g.last_direct;
    return s;
}

namespace {
// Reads a whole framebuffer as tightly packed RGBA8. GL returns the bottom row first, so the
// window's picture needs flip; image targets already keep their top row at row 0.
CapturedImage read_pixels(GLuint fbo, glm::uvec2 size, bool flip) {
    CapturedImage out;
    out.width = size.x;
    out.height = size.y;
    out.rgba.resize(std::size_t{size.x} * size.y * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y), GL_RGBA, GL_UNSIGNED_BYTE,
                 out.rgba.data());
    if (flip) {
        const std::size_t row = std::size_t{size.x} * 4;
        // Swaps each row of the lower half with its mirror. With 5 rows, 0 swaps with 4 and 1 with
        // 3, and the middle row stays.
        for (std::uint32_t y = 0; y < size.y / 2; ++y)
            std::swap_ranges(out.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                             out.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                             out.rgba.begin() + static_cast<std::ptrdiff_t>((size.y - 1 - y) * row));
    }
    return out;
}
}  // namespace

Result<CapturedImage, std::string> capture_window(World& world) {
    auto* renderer = world.resource<GlRenderer>();
    if (renderer == nullptr) return Err(std::string("no GL renderer"));
    auto& g = renderer->impl();
    if (g.frames == 0) return Err(std::string("nothing drawn yet"));
    if (g.last_direct) {
        // The window's back buffer is gone once the frame is shown: the same prepared frame is drawn again
        // into the intermediate target, which gives the bytes the window received.
        const std::optional<Stores> s = stores_of(world);
        const Entity w = primary_window(world);
        // Uses the size of the last frame rather than the window's present one, because the plan's
        // viewports were made for that size.
        if (!s || w.is_null() || !g.ensure_window_target(g.last_size))
            return Err(std::string("the last frame cannot be drawn again"));
        // This runs the overlay callbacks a second time for the same frame; no timer is passed, so
        // pass timings are unaffected.
        draw_picture(g, world, *s, g.window_target, world.get<Window>(w)->scale_factor(), nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
    }
    return read_pixels(g.window_target.fbo, g.window_target.size, true);
}

Result<CapturedImage, std::string> capture_image(World& world, const AssetHandle<Image>& image) {
    auto* renderer = world.resource<GlRenderer>();
    const auto* images = world.resource<AssetStore<Image>>();
    if (renderer == nullptr || images == nullptr) return Err(std::string("no GL renderer"));
    const GpuTarget* t = renderer->impl().image_target(*images, image.id());
    if (t == nullptr) return Err(std::string("the image is no render target"));
    return read_pixels(t->fbo, t->size, false);
}

Result<void, std::string> save_png(const CapturedImage& image, const std::string& path) {
    const std::vector<std::uint8_t> png = encode_png(image.width, image.height, image.rgba);
    // Checked before the file is opened, since opening with trunc would empty an existing file.
    if (png.empty()) return Err(std::string("nothing to encode"));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open leaves the stream in a failed state, so this one check covers both opening and
    // writing.
    if (!out) return Err(fmt::format("cannot write {}", path));
    return {};
}

Result<std::vector<UniformOffset>, std::string> material_block_offsets(
    World& world, const AssetHandle<CustomMaterial>& material) {
    auto* renderer = world.resource<GlRenderer>();
    const auto* customs = world.resource<AssetStore<CustomMaterial>>();
    const auto* shader_store = world.resource<AssetStore<Shader>>();
    const auto* chunks = world.resource<ShaderChunks>();
    if (!renderer || !customs || !shader_store || !chunks) return Err(std::string("no GL renderer"));
    const CustomMaterial* m = customs->get(material);
    if (m == nullptr) return Err(std::string("no such material"));
    // There is no mesh here to take the layout from, so one with UVs and without vertex colours is
    // assumed.
    std::vector<std::string> defines{"VERTEX_UVS"};
    defines.insert(defines.end(), m->defines.begin(), m->defines.end());
    // The prefix keeps these programs apart from those built for drawing, and the version gives an
    // edited material a new key.
    const std::string key =
        fmt::format("offsets|{}|{}|{}", material.id().hi, material.id().lo, customs->version(material.id()));
    GpuProgram* p = renderer->impl().program(*chunks, shader_store->get(m->vertex_shader),
                                             shader_store->get(m->fragment_shader), key, defines);
    if (p == nullptr) return Err(std::string("the material's shaders do not build"));
    const GLuint block = glGetUniformBlockIndex(p->id, m->block_name.c_str());
    if (block == GL_INVALID_INDEX) return Err(fmt::format("no uniform block {}", m->block_name));
    GLint count = 0;
    glGetActiveUniformBlockiv(p->id, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
    std::vector<GLint> indices(static_cast<std::size_t>(std::max(count, 0)));
    glGetActiveUniformBlockiv(p->id, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, indices.data());
    // GL reports the indices as signed integers but takes them unsigned in the next query, hence
    // the copy.
    std::vector<GLuint> uindices(indices.begin(), indices.end());
    std::vector<GLint> offsets(uindices.size());
    glGetActiveUniformsiv(p->id, count, uindices.data(), GL_UNIFORM_OFFSET, offsets.data());
    std::vector<UniformOffset> out;
    for (std::size_t i = 0; i < uindices.size(); ++i) {
        // A name longer than 255 characters is cut off, as GL keeps the last byte for the
        // terminating zero.
        char name[256] = {};
        glGetActiveUniformName(p->id, uindices[i], sizeof name, nullptr, name);
        out.push_back({name, offsets[i]});
    }
    // GL numbers uniforms in an order of its own; sorting by offset lists the members as they lie
    // in the block.
    std::sort(out.begin(), out.end(),
              [](const UniformOffset& a, const UniformOffset& b) { return a.offset < b.offset; });
    return out;
}

}  // namespace engine

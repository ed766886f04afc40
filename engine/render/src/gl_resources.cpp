// GL objects behind the assets: mesh buffers, textures, material uniform buffers, programs and targets,
// created when first drawn and again when their asset's version moves on.
#include "builtin_shaders.hpp"
#include "engine/core/log.hpp"
#include "gl_renderer.hpp"

#include <algorithm>

namespace engine {
namespace {

// Turns asset data into GL objects and hands them out through caches held in the shared Impl. A
// lookup by asset id compares the store's version with the cached one, uploads on a difference and
// returns null for an absent or refused asset. Programs are cached by key instead, and
// multisampled targets by size and sample count. An image target is built on top of the texture
// entry of the same id, so replacing or forgetting that texture also drops the target. All of it
// needs the GL context current, and init runs before any lookup.
constexpr std::string_view kTarget = "render";

// Sets the state of whichever texture is bound to GL_TEXTURE_2D, so the caller binds first. levels
// is the number of levels that have storage.
void apply_sampler(const ImageSampler& s, std::size_t levels) {
    const GLint wrap = s.address == AddressMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const bool linear = s.filter == FilterMode::Linear;
    // A mipmap filter is chosen only when there is more than one level to pick from. A linear
    // sampler with 4 levels blends between two neighbouring levels; with 1 level it filters inside
    // level 0 alone.
    const GLint min = levels > 1 ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                                 : (linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, s.lod_min);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, s.lod_max);
    // Without this GL expects a full chain and samples an image of fewer levels as incomplete (black).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // The parameter is the index of the last level, not a count: 4 levels give 3. The guard keeps
    // an unsigned 0 - 1 from wrapping round.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels > 0 ? levels - 1 : 0));
}

// Fills one vertex buffer with whole arrays laid end to end: positions, then uvs, then colours.
// Four vertices with uvs but no colours take 48 bytes of positions and 32 of uvs, with the uvs
// starting at offset 48. The GL names are created once and reused by later uploads; the mesh is
// expected to have been validated.
void upload_mesh(GpuMesh& g, const Mesh& m) {
    if (g.vao == 0) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
    }
    const std::size_t pos_bytes = m.positions.size() * sizeof(glm::vec3);
    const std::size_t uv_bytes = m.uvs.size() * sizeof(glm::vec2);
    const std::size_t col_bytes = m.colours.size() * sizeof(glm::vec4);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    // Reserves the whole size without data; the calls below fill in each array at its own offset.
    // This also replaces the storage of an earlier version, whatever its size.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pos_bytes + uv_bytes + col_bytes), nullptr,
                 GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(pos_bytes), m.positions.data());
    glEnableVertexAttribArray(0);
    // The pointer call records the buffer bound to GL_ARRAY_BUFFER at this moment into the vertex
    // array, so the binding above has to come first. Stride 0 means tightly packed.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    if (uv_bytes > 0) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(pos_bytes), static_cast<GLsizeiptr>(uv_bytes),
                        m.uvs.data());
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(pos_bytes));
    } else {
        // The vertex array remembers its enabled attributes. If an earlier version had uvs and
        // this one has none, the old pointer would otherwise still be read against the new,
        // smaller buffer.
        glDisableVertexAttribArray(1);
    }
    if (col_bytes > 0) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(pos_bytes + uv_bytes),
                        static_cast<GLsizeiptr>(col_bytes), m.colours.data());
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0,
                              reinterpret_cast<const void*>(pos_bytes + uv_bytes));
    } else {
        glDisableVertexAttribArray(2);
    }
    // The element buffer binding is part of the vertex array's state, so it is made while that
    // array is still bound. Unbinding the array afterwards keeps later element buffer bindings
    // from altering this mesh.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
                 m.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    g.index_count = static_cast<GLsizei>(m.indices.size());
    g.uvs = !m.uvs.empty();
    g.colours = !m.colours.empty();
    g.uv_per_local = m.uv_per_local();
    g.valid = true;
}

// Resetting to the defaults sets vao to 0, which makes a later upload generate new names rather
// than use deleted ones.
void delete_mesh(GpuMesh& g) {
    if (g.vao != 0) glDeleteVertexArrays(1, &g.vao);
    if (g.vbo != 0) glDeleteBuffers(1, &g.vbo);
    if (g.ebo != 0) glDeleteBuffers(1, &g.ebo);
    g = {};
}

// Deletes everything the target names, colour texture included. A target that draws into a texture
// owned elsewhere must therefore keep colour_texture at 0.
void delete_target(GpuTarget& t) {
    if (t.fbo != 0) glDeleteFramebuffers(1, &t.fbo);
    if (t.colour_texture != 0) glDeleteTextures(1, &t.colour_texture);
    if (t.colour_rb != 0) glDeleteRenderbuffers(1, &t.colour_rb);
    if (t.depth_rb != 0) glDeleteRenderbuffers(1, &t.depth_rb);
    t = {};
}

// The caller attaches the result and owns it. Its sample count must equal that of the colour
// attachment, or the framebuffer is incomplete.
GLuint make_depth(glm::uvec2 size, GLsizei samples) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT32F,
                                         static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, static_cast<GLsizei>(size.x),
                              static_cast<GLsizei>(size.y));
    return rb;
}

}  // namespace

GlRenderer::GlRenderer(NativeWindow window) : impl_(std::make_unique<Impl>(std::move(window))) {
    impl_->init();
}
GlRenderer::~GlRenderer() {
    // A moved-from renderer has a null impl_ and nothing to release.
    if (impl_) impl_->release_all();
}
GlRenderer::GlRenderer(GlRenderer&&) noexcept = default;
GlRenderer& GlRenderer::operator=(GlRenderer&&) noexcept = default;

void GlRenderer::Impl::init() {
    log::info(kTarget, "OpenGL {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // Stays linear if the query below fails, since a failing GL query leaves its output untouched.
    GLint encoding = GL_LINEAR;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    // A window without a back buffer answers with an error: it is then no sRGB target either.
    bool query_failed = false;
    while (glGetError() != GL_NO_ERROR) query_failed = true;
    window_srgb = !query_failed && encoding == GL_SRGB;
    log::debug(kTarget, "the window's framebuffer is {}", window_srgb ? "sRGB-encoded" : "linear");
    glGenBuffers(1, &view_ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, view_ubo);
    // Only reserves storage; the contents are undefined until written. program() ties each
    // shader's "View" block to binding point 0, so this buffer has to be bound there for drawing.
    glBufferData(GL_UNIFORM_BUFFER, 80, nullptr, GL_DYNAMIC_DRAW);

    // Opaque white decodes from sRGB to exactly 1 in every channel, so multiplying a colour by
    // this texture leaves it unchanged.
    const std::uint8_t texel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    apply_sampler({}, 1);

    // A unit square from (0, 0) to (1, 1), as two counter-clockwise triangles that share the
    // diagonal from corner 0 to corner 2.
    Mesh q;
    q.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Row 0 of an image is its top, so v = 0 lies at the quad's upper edge.
    q.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    q.indices = {0, 1, 2, 0, 2, 3};
    upload_mesh(quad, q);
}

void GlRenderer::Impl::release_all() {
    pass_timer.reset();
    for (auto& [id, m] : meshes) delete_mesh(m);
    for (auto& [id, t] : textures)
        if (t.texture != 0) glDeleteTextures(1, &t.texture);
    for (auto& [id, b] : buffers)
        if (b.buffer != 0) glDeleteBuffers(1, &b.buffer);
    // image_target() leaves colour_texture at 0 in these entries, so the textures deleted above
    // are not deleted a second time here.
    for (auto& [id, t] : image_targets) delete_target(t);
    for (auto& [key, t] : msaa_targets) delete_target(t);
    for (auto& [key, p] : programs)
        if (p.id != 0) glDeleteProgram(p.id);
    delete_target(window_target);
    delete_mesh(quad);
    if (view_ubo != 0) glDeleteBuffers(1, &view_ubo);
    if (white != 0) glDeleteTextures(1, &white);
    meshes.clear();
    textures.clear();
    buffers.clear();
    image_targets.clear();
    msaa_targets.clear();
    programs.clear();
}

const GpuMesh* GlRenderer::Impl::mesh(const AssetStore<Mesh>& store, const AssetId& id) {
    const Mesh* m = store.get(id);
    if (m == nullptr) return nullptr;
    GpuMesh& g = meshes[id];
    const std::uint64_t version = store.version(id);
    if (g.version != version) {
        // Recorded before validation, so a bad mesh is logged once per version and not on each
        // lookup. It stays undrawn until the store's version changes.
        g.version = version;
        if (auto ok = m->validate(); !ok) {
            log::error(kTarget, "mesh refused at upload and not drawn: {}", ok.error());
            g.valid = false;
        } else {
            upload_mesh(g, *m);
        }
    }
    // The pointer stays good while other meshes are added, because unordered_map does not move its
    // elements, but not past forget_mesh() for this id.
    return g.valid ? &g : nullptr;
}

const GpuTexture* GlRenderer::Impl::texture(const AssetStore<Image>& store, const AssetId& id) {
    const Image* image = store.get(id);
    if (image == nullptr) return nullptr;
    GpuTexture& t = textures[id];
    const std::uint64_t version = store.version(id);
    if (t.version == version) return t.valid ? &t : nullptr;
    t.version = version;
    if (auto ok = image->validate(); !ok) {
        log::error(kTarget, "image refused at upload: {}", ok.error());
        t.valid = false;
        return nullptr;
    }
    if (t.texture == 0) glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    // Rows are read without padding between them, whatever alignment was set earlier.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // With the sRGB format the hardware decodes texels to linear values when sampling; with the
    // other they arrive as stored.
    const GLint format = image->encoding == ImageEncoding::Srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    std::uint32_t w = image->width, h = image->height;
    // An image without levels still gets storage for level 0, with undefined contents, so that it
    // can be attached to a framebuffer and drawn into.
    if (image->levels.empty()) {
        glTexImage2D(GL_TEXTURE_2D, 0, format, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    // Level by level as given; a chain is never generated here.
    for (std::size_t level = 0; level < image->levels.size(); ++level) {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), format, static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, image->levels[level].data());
        // Each level halves the one before, rounding down but never below 1: 5 × 3 is followed by
        // 2 × 1 and then 1 × 1.
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    apply_sampler(image->sampler, std::max<std::size_t>(image->levels.size(), 1));
    t.width = image->width;
    t.height = image->height;
    t.render_target = image->render_target;
    t.valid = true;
    // The target framebuffer of a replaced image must attach the new storage.
    if (auto it = image_targets.find(id); it != image_targets.end()) {
        it->second.colour_texture = 0;  // owned by the texture entry
        delete_target(it->second);
        image_targets.erase(it);
    }
    return &t;
}

GLuint GlRenderer::Impl::material_buffer(const CustomMaterial& material, const AssetId& id,
                                         std::uint64_t version) {
    // 0 stands for no buffer; no cache entry is made.
    if (material.uniform_bytes.empty()) return 0;
    GpuMaterialBuffer& b = buffers[id];
    if (b.buffer != 0 && b.version == version) return b.buffer;
    if (b.buffer == 0) glGenBuffers(1, &b.buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, b.buffer);
    // A new entry has size 0 and the bytes are not empty here, so the first upload always takes
    // the other branch and allocates. So does a change of size, say from 32 to 48 bytes, which an
    // in-place write could not fit.
    if (b.size == material.uniform_bytes.size()) {
        // Same layout: rewrite the contents in place.
        glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(b.size), material.uniform_bytes.data());
    } else {
        b.size = material.uniform_bytes.size();
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(b.size), material.uniform_bytes.data(),
                     GL_DYNAMIC_DRAW);
    }
    b.version = version;
    return b.buffer;
}

GpuProgram* GlRenderer::Impl::program(const ShaderChunks& chunks, const Shader* vertex,
                                      const Shader* fragment, const std::string& key,
                                      std::vector<std::string> defines) {
    // A hit looks at the key alone, not at the shaders or defines, so the key has to differ
    // whenever any of those do.
    if (auto it = programs.find(key); it != programs.end()) return it->second.valid ? &it->second : nullptr;
    // The entry exists before anything can fail. Each early return below leaves it invalid, and
    // later calls with this key return null without compiling or logging again.
    GpuProgram& p = programs[key];
    if (vertex == nullptr || fragment == nullptr) return nullptr;
    defines.push_back("VERTEX");
    auto vs = compose_shader(vertex->source, chunks, defines);
    // Swaps the last define, so both stages see the same caller's defines and differ only in the
    // stage name: {A, VERTEX}, then {A, FRAGMENT}.
    defines.back() = "FRAGMENT";
    auto fs = compose_shader(fragment->source, chunks, defines);
    if (!vs || !fs) {
        log::error(kTarget, "shader {}: {}", vertex->name, !vs ? vs.error() : fs.error());
        return nullptr;
    }
    const auto program = compile_gl_program(*vs, *fs);
    if (!program) {
        log::error(kTarget, "shader {}: {}", vertex->name, program.error());
        return nullptr;
    }
    p.id = *program;
    p.valid = true;
    // The block is missing when neither stage uses it, and binding an invalid index would raise a
    // GL error.
    if (const GLuint view = glGetUniformBlockIndex(p.id, "View"); view != GL_INVALID_INDEX)
        glUniformBlockBinding(p.id, view, 0);
    // A uniform the program does not use gets location -1, which the glUniform calls silently
    // ignore.
    p.model = glGetUniformLocation(p.id, "mesh_model");
    p.depth_bias = glGetUniformLocation(p.id, "mesh_depth_bias");
    p.colour = glGetUniformLocation(p.id, "material_colour");
    p.uv_transform = glGetUniformLocation(p.id, "material_uv_transform");
    p.texture = glGetUniformLocation(p.id, "material_texture");
    return &p;
}

const GpuTarget* GlRenderer::Impl::image_target(const AssetStore<Image>& store, const AssetId& id) {
    // Has to come before the map access below: a new image version makes texture() erase the
    // target of this id, which would leave a reference taken earlier dangling.
    const GpuTexture* tex = texture(store, id);
    if (tex == nullptr || !tex->render_target) return nullptr;
    GpuTarget& t = image_targets[id];
    if (t.fbo != 0) return &t;
    t.size = {tex->width, tex->height};
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    // The texture is attached but not noted in colour_texture, because the texture entry owns it.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->texture, 0);
    t.depth_rb = make_depth(t.size, 1);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth_rb);
    t.samples = 1;
    return &t;
}

// Rebuilds the target only when the size changes. A rebuild leaves its framebuffer bound while a
// hit binds nothing, so callers must bind it themselves.
bool GlRenderer::Impl::ensure_window_target(glm::uvec2 size) {
    if (window_target.fbo != 0 && window_target.size == size) return true;
    delete_target(window_target);
    window_target.size = size;
    glGenTextures(1, &window_target.colour_texture);
    glBindTexture(GL_TEXTURE_2D, window_target.colour_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, static_cast<GLsizei>(size.x),
                 static_cast<GLsizei>(size.y), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &window_target.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, window_target.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, window_target.colour_texture,
                           0);
    window_target.depth_rb = make_depth(size, 1);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, window_target.depth_rb);
    window_target.samples = 1;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        log::error(kTarget, "window colour target {} × {} is incomplete", size.x, size.y);
        // Resets fbo to 0, so the next call tries again instead of returning a broken target.
        delete_target(window_target);
        return false;
    }
    return true;
}

const GpuTarget* GlRenderer::Impl::msaa_target(glm::uvec2 size, std::uint32_t samples) {
    const GLsizei request =
        static_cast<GLsizei>(std::min<std::uint32_t>(samples, static_cast<std::uint32_t>(max_samples)));
    // The key holds the requested count, not the clamped one. With a limit of 4, a request for 8
    // is stored under 8 and found again under 8, although its storage has fewer samples.
    auto key = std::make_tuple(size.x, size.y, samples);
    if (auto it = msaa_targets.find(key); it != msaa_targets.end()) return &it->second;
    GpuTarget& t = msaa_targets[key];
    t.size = size;
    glGenRenderbuffers(1, &t.colour_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, t.colour_rb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, request, GL_SRGB8_ALPHA8, static_cast<GLsizei>(size.x),
                                     static_cast<GLsizei>(size.y));
    // The driver may allocate more samples than asked for, so the real count is read back and the
    // depth buffer is made to match it.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &t.samples);
    t.depth_rb = make_depth(size, t.samples);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.colour_rb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth_rb);
    // insert() reports true only the first time, so each requested count is logged once and not
    // for every new size.
    if (static_cast<std::uint32_t>(t.samples) != samples && msaa_logged.insert(samples).second)
        log::info(kTarget, "multisampling: {} samples requested, the driver gives {}", samples, t.samples);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        log::error(kTarget, "multisampled target {} × {} × {} is incomplete", size.x, size.y, t.samples);
        delete_target(t);
        // Unlike a failed program, a failed target is not remembered, and the next request builds
        // it afresh. The reference t is dead after this line.
        msaa_targets.erase(key);
        return nullptr;
    }
    return &t;
}

void GlRenderer::Impl::forget_mesh(const AssetId& id) {
    if (auto it = meshes.find(id); it != meshes.end()) {
        delete_mesh(it->second);
        meshes.erase(it);
    }
}
void GlRenderer::Impl::forget_texture(const AssetId& id) {
    // The target goes first, since its framebuffer still refers to the texture deleted below.
    if (auto it = image_targets.find(id); it != image_targets.end()) {
        it->second.colour_texture = 0;
        delete_target(it->second);
        image_targets.erase(it);
    }
    if (auto it = textures.find(id); it != textures.end()) {
        if (it->second.texture != 0) glDeleteTextures(1, &it->second.texture);
        textures.erase(it);
    }
}
void GlRenderer::Impl::forget_buffer(const AssetId& id) {
    if (auto it = buffers.find(id); it != buffers.end()) {
        if (it->second.buffer != 0) glDeleteBuffers(1, &it->second.buffer);
        buffers.erase(it);
    }
}

}  // namespace engine

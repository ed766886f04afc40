// The UI's GL 3.3 pass: one program, one streamed vertex/index buffer pair, the font atlas as an R8 texture.
#include "engine/ui/gl_pass.hpp"

#include "engine/core/log.hpp"
#include "engine/render/gl_program.hpp"
#include "engine/ui/context.hpp"
#include "engine/window/window.hpp"

#include <epoxy/gl.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace engine::ui {

namespace {

// Draws ImGui's draw data with OpenGL and manages the GL objects this needs. draw_ui makes the
// pass on its first call, keeps it in a world resource and then draws the last finished frame from
// the UI context. Making the pass uploads the font atlas once, while vertices and indices are
// uploaded again for each draw list. Vertex colours are converted from sRGB to linear before
// blending. The GL context must be current whenever objects are made, used or deleted, so
// release_ui_gl has to run while it still exists.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_colour;
uniform mat4 u_projection;
out vec2 v_uv;
out vec4 v_colour;
vec3 srgb_to_linear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
void main() {
    v_uv = a_uv;
    v_colour = vec4(srgb_to_linear(a_colour.rgb), a_colour.a);
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

// The atlas holds coverage in its red channel, which scales alpha alone. Solid shapes sample the
// white texel, where coverage is 1.
constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D u_atlas;
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_colour;
void main() {
    o_colour = vec4(v_colour.rgb, v_colour.a * texture(u_atlas, v_uv).r);
}
)";

}  // namespace

// The context must already have its atlas built. A shader failure returns before any buffer or
// texture is made.
Result<UiGlPass, std::string> UiGlPass::create(UiContext& context) {
    UiGlPass pass;
    auto program = compile_gl_program(kVertexShader, kFragmentShader);
    if (!program) return Err("UI " + program.error());
    pass.program_ = *program;
    pass.projection_location_ = glGetUniformLocation(pass.program_, "u_projection");
    glUseProgram(pass.program_);
    // glUniform1i acts on the program in use, hence the glUseProgram around it. Unit 0 matches the
    // GL_TEXTURE0 that draw selects.
    glUniform1i(glGetUniformLocation(pass.program_, "u_atlas"), 0);
    glUseProgram(0);

    glGenVertexArrays(1, &pass.vertex_array_);
    glGenBuffers(1, &pass.vertex_buffer_);
    glGenBuffers(1, &pass.index_buffer_);
    // Bound before the rest, because the vertex array records the index buffer binding and, for
    // each attribute, the vertex buffer bound at the time of the pointer call.
    glBindVertexArray(pass.vertex_array_);
    glBindBuffer(GL_ARRAY_BUFFER, pass.vertex_buffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pass.index_buffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
    // Normalised, so the bytes 0 to 255 reach the shader as 0 to 1.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);

    ImFontAtlas& atlas = context.atlas();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // One byte per texel, in memory that stays owned by the atlas.
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    glGenTextures(1, &pass.atlas_);
    glBindTexture(GL_TEXTURE_2D, pass.atlas_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Rows are packed without padding. With GL's default alignment of 4, a width of 510 would be
    // read as 512 bytes per row and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The GL name travels inside ImGui's texture id, and draw casts it back. Lists built from now
    // on carry it.
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(pass.atlas_)));
    return pass;
}

// Move assignment calls release first, so the members must start at zero here, or unrelated GL
// objects would be deleted.
UiGlPass::UiGlPass(UiGlPass&& other) noexcept { *this = std::move(other); }

UiGlPass& UiGlPass::operator=(UiGlPass&& other) noexcept {
    if (this != &other) {
        release();
        // Swapping in zeros leaves the source owning nothing, so its destructor deletes nothing.
        program_ = std::exchange(other.program_, 0);
        vertex_array_ = std::exchange(other.vertex_array_, 0);
        vertex_buffer_ = std::exchange(other.vertex_buffer_, 0);
        index_buffer_ = std::exchange(other.index_buffer_, 0);
        atlas_ = std::exchange(other.atlas_, 0);
        // A plain copy will do, since a uniform location is not an object that needs freeing.
        projection_location_ = other.projection_location_;
    }
    return *this;
}

UiGlPass::~UiGlPass() { release(); }

// Zeroing the names makes a second call harmless, as happens when a released pass is later
// destroyed.
void UiGlPass::release() {
    if (program_ != 0) glDeleteProgram(program_);
    if (vertex_array_ != 0) glDeleteVertexArrays(1, &vertex_array_);
    if (vertex_buffer_ != 0) glDeleteBuffers(1, &vertex_buffer_);
    if (index_buffer_ != 0) glDeleteBuffers(1, &index_buffer_);
    if (atlas_ != 0) glDeleteTextures(1, &atlas_);
    program_ = vertex_array_ = vertex_buffer_ = index_buffer_ = atlas_ = 0;
}

void UiGlPass::draw(const ImDrawData& data, int framebuffer_width, int framebuffer_height) const {
    if (framebuffer_width <= 0 || framebuffer_height <= 0 || !(data.DisplaySize.x > 0.0f) ||
        !(data.DisplaySize.y > 0.0f) || data.CmdListsCount <= 0)
        return;
    // Clip rectangles come in display units while the scissor works in framebuffer pixels: a
    // 1280-wide display on a 2560-wide framebuffer gives 2.
    const float scale_x = static_cast<float>(framebuffer_width) / data.DisplaySize.x;
    const float scale_y = static_cast<float>(framebuffer_height) / data.DisplaySize.y;

    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour uses straight alpha, but alpha itself adds with factor 1 so that coverage builds up:
    // 0.5 over 0.5 gives 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, framebuffer_width, framebuffer_height);

    // Pixel coordinates with the origin at the top-left onto clip space.
    const float l = data.DisplayPos.x;
    const float r = data.DisplayPos.x + data.DisplaySize.x;
    const float t = data.DisplayPos.y;
    const float b = data.DisplayPos.y + data.DisplaySize.y;
    // Column by column, as GL expects. For a display of 800 by 600 at the origin, x runs from -1
    // at 0 to 1 at 800, and y from 1 at 0 to -1 at 600.
    const float projection[16] = {
        2.0f / (r - l), 0.0f, 0.0f, 0.0f,  0.0f, 2.0f / (t - b),    0.0f,
        0.0f,           0.0f, 0.0f, -1.0f, 0.0f, (r + l) / (l - r), (t + b) / (b - t),
        0.0f,           1.0f};
    glUseProgram(program_);
    glUniformMatrix4fv(projection_location_, 1, GL_FALSE, projection);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vertex_array_);
    // Unlike the index buffer, this binding is not part of the vertex array, and the upload below
    // needs it.
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);

    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        // Each upload replaces the buffer's whole storage, so draws already queued from the
        // previous list keep their data.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.VtxBuffer.Size) * sizeof(ImDrawVert),
                     list.VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list.IdxBuffer.Size) * sizeof(ImDrawIdx), list.IdxBuffer.Data,
                     GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;  // we add no callbacks
            const float x0 = (cmd.ClipRect.x - l) * scale_x;
            const float y0 = (cmd.ClipRect.y - t) * scale_y;
            const float x1 = (cmd.ClipRect.z - l) * scale_x;
            const float y1 = (cmd.ClipRect.w - t) * scale_y;
            // Empty rectangles are skipped, since glScissor rejects negative sizes.
            if (!(x1 > x0) || !(y1 > y0)) continue;
            // GL counts scissor rows from the bottom. In a framebuffer 600 high, a clip from y 100
            // to 250 starts at 350 and is 150 high.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(framebuffer_height) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            // Lists made before the atlas had its texture carry id 0; the atlas is the only texture we use.
            const auto texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID()));
            glBindTexture(GL_TEXTURE_2D, texture != 0 ? texture : atlas_);
            // IdxOffset counts indices, so it is scaled to bytes; VtxOffset is added to each index
            // by GL, which lets small indices reach far vertices.
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                     reinterpret_cast<const void*>(cmd.IdxOffset * sizeof(ImDrawIdx)),
                                     static_cast<GLint>(cmd.VtxOffset));
        }
    }

    // Bindings, scissor test and blending are reset, but culling, depth and stencil tests stay off
    // and the viewport stays changed. Whatever draws next must set those itself.
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

namespace {

// Holds the pass once made, or the memory that making it failed. Drawing for a window's renderer, it also
// holds that window, like the renderer does: the window owns the GL context, and resources leave the world
// in no set order, so the pass (declared after it, so freed first) never outlives its context.
struct UiGlPassSlot {
    std::optional<NativeWindow> context_owner;
    std::optional<UiGlPass> pass;
    bool failed = false;
};

}  // namespace

void draw_ui(World& world, int framebuffer_width, int framebuffer_height) {
    UiContext* context = world.resource<UiContext>();
    if (context == nullptr) return;
    if (!world.has_resource<UiGlPassSlot>()) world.insert_main_thread_resource(UiGlPassSlot{});
    UiGlPassSlot& slot = *world.resource<UiGlPassSlot>();
    // The failed flag stops a broken setup from being retried and logged on each call.
    if (!slot.pass && !slot.failed) {
        // Without a window, or with a headless one, no owner is held, and the caller has to keep
        // the GL context alive.
        if (const auto* window = world.resource<NativeWindow>(); window != nullptr && !window->headless())
            slot.context_owner.emplace(*window);
        auto made = UiGlPass::create(*context);
        if (made) {
            slot.pass.emplace(std::move(*made));
        } else {
            slot.failed = true;
            engine::log::error("ui", "the UI cannot be drawn: {}", made.error());
        }
    }
    // Null until the first frame is finished, in which case nothing is drawn.
    const ImDrawData* data = context->draw_data();
    if (slot.pass && data != nullptr) slot.pass->draw(*data, framebuffer_width, framebuffer_height);
}

// The pass goes first, as its deletes need the context that the window keeps alive. The slot stays
// in the world, so a later draw_ui makes a new pass unless an earlier attempt failed.
void release_ui_gl(World& world) {
    if (UiGlPassSlot* slot = world.resource<UiGlPassSlot>()) {
        slot->pass.reset();
        slot->context_owner.reset();
    }
}

}  // namespace engine::ui

// The ImGui context: fonts baked from the embedded DejaVu Sans, and the per-frame draw list.
#include "engine/ui/context.hpp"

#include "engine/core/log.hpp"

#include <imgui.h>
#include <zandrel_embedded/zandrel_dejavu_sans.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace engine::ui {

namespace {

// Latin-1 covers German; the punctuation block brings dashes, quotes and the ellipsis; U+FFFD shows bytes
// that were not UTF-8.
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2030, 0x203A,
                                    0x20AC, 0x20AC, 0xFFFD, 0xFFFD, 0};

// ImGui keeps its current context in a global; every entry point here selects ours and puts the caller's
// back.
class ContextScope {
  public:
    // previous_ is read before the switch, since afterwards the caller's context could no longer
    // be asked for. It may be null, and null is then restored.
    explicit ContextScope(ImGuiContext* ours) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(ours);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

  private:
    ImGuiContext* previous_;
};

// NaN fails isfinite and negative sizes fail the comparison; both become 0, as does infinity.
float finite_non_negative(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

}  // namespace

// Owns the ImGui context and the fonts baked into its atlas. The font pointers belong to that
// atlas and die with the context.
struct UiContext::State {
    ImGuiContext* context = nullptr;
    ImFont* fonts[std::size(kBakedSizes)] = {};
    bool fallback = false;
    bool frame_open = false;
    // Stays true after the first end_frame; together with frame_open it tells draw_data whether a
    // finished frame exists.
    bool has_frame = false;

    // DestroyContext needs the context current while it shuts down, so the caller's is put back
    // afterwards, unless it was the one just destroyed.
    ~State() {
        if (context == nullptr) return;
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::DestroyContext(context);
        if (previous != context) ImGui::SetCurrentContext(previous);
    }
};

UiContext::UiContext(std::unique_ptr<State> state) : state_(std::move(state)) {}
UiContext::UiContext(UiContext&&) noexcept = default;
UiContext& UiContext::operator=(UiContext&&) noexcept = default;
UiContext::~UiContext() = default;

Result<UiContext, std::string> UiContext::create() {
    auto state = std::make_unique<State>();
    // Declared after state, so an early return restores the caller's context before ~State
    // destroys the new one.
    ContextScope scope(nullptr);
    state->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(state->context);

    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from reading or writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags = ImGuiConfigFlags_NoMouseCursorChange;
    // Lets one draw list exceed 65,536 vertices with 16-bit indices. The renderer must then add
    // each command's VtxOffset to its indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.Fonts->Flags |= ImFontAtlasFlags_NoMouseCursors;

    const std::string_view ttf = zandrel_embedded::zandrel_dejavu_sans();
    // AddFontFromMemoryTTF takes the size as an int, so larger data is refused rather than
    // truncated; the fallback below then takes over.
    if (!ttf.empty() && ttf.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        for (std::size_t i = 0; i < std::size(kBakedSizes); ++i) {
            ImFontConfig config;
            config.FontDataOwnedByAtlas = false;  // the bytes live in the program image
            state->fonts[i] =
                io.Fonts->AddFontFromMemoryTTF(const_cast<char*>(ttf.data()), static_cast<int>(ttf.size()),
                                               kBakedSizes[i], &config, kGlyphRanges);
        }
    }
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    const bool baked = state->fonts[0] != nullptr && io.Fonts->Build();
    if (!baked) {
        engine::log::error("ui", "the built-in font could not be baked; using ImGui's default font");
        // Clear frees the fonts loaded so far, so each entry of fonts must be overwritten before
        // use.
        io.Fonts->Clear();
        ImFont* fallback = io.Fonts->AddFontDefault();
        for (ImFont*& f : state->fonts) f = fallback;
        state->fallback = true;
        if (fallback == nullptr || !io.Fonts->Build())
            return Err(std::string("the UI font atlas cannot be built"));
    }
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    if (pixels == nullptr || width <= 0 || height <= 0) return Err(std::string("the UI font atlas is empty"));
    io.FontDefault = state->fonts[0];
    return UiContext(std::move(state));
}

const ImFont& UiContext::font_for(float physical_px) const {
    // The smallest baked size that is not smaller than asked, else the largest: scaling down keeps edges
    // sharp.
    const std::size_t n = std::size(kBakedSizes);
    // Relies on kBakedSizes rising. The 0.01 absorbs rounding: with 16 and 24 baked, 16.005 would
    // still take 16, while 16.02 would take 24. With the fallback font, each request gets the same
    // font.
    for (std::size_t i = 0; i < n; ++i)
        if (state_->fonts[i]->FontSize >= physical_px - 0.01f) return *state_->fonts[i];
    return *state_->fonts[n - 1];
}

bool UiContext::using_fallback_font() const { return state_->fallback; }

ImFontAtlas& UiContext::atlas() {
    ContextScope scope(state_->context);
    return *ImGui::GetIO().Fonts;
}

ImVec2 UiContext::white_pixel_uv() const { return state_->fonts[0]->ContainerAtlas->TexUvWhitePixel; }

// The returned list belongs to ImGui and is filled until end_frame; the next begin_frame resets
// it.
ImDrawList& UiContext::begin_frame(float width, float height) {
    ContextScope scope(state_->context);
    // ImGui expects each NewFrame to be matched by an end, so a frame left open is closed without
    // rendering.
    if (state_->frame_open) ImGui::EndFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(finite_non_negative(width), finite_non_negative(height));
    io.DeltaTime = 1.0f / 60.0f;  // ImGui animates nothing of ours; it only needs a positive step
    ImGui::NewFrame();
    state_->frame_open = true;
    return *ImGui::GetBackgroundDrawList();
}

const ImDrawData& UiContext::end_frame() {
    ContextScope scope(state_->context);
    ImGui::Render();
    state_->frame_open = false;
    state_->has_frame = true;
    return *ImGui::GetDrawData();
}

// Null before the first finished frame and while one is being filled, so a half-built list is not
// handed to the renderer.
const ImDrawData* UiContext::draw_data() const {
    if (!state_->has_frame || state_->frame_open) return nullptr;
    ContextScope scope(state_->context);
    return ImGui::GetDrawData();
}

}  // namespace engine::ui

// The presentation camera's creation and restoration, its in-game extent, its letterbox and its rigid
// attachment to the local character's body.
#include "zandrel_client/presentation/camera.hpp"

#include <algorithm>

#include "engine/core/numeric.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_client/presentation/msaa.hpp"
#include "zandrel_client/render_ids.hpp"

namespace zandrel_client::presentation {
namespace {

// The selection layout's aspect, used for any screen other than the game's.
constexpr float kSelectionAspect = 1.6f;

// A view without a subworld does not count as the Overworld, so the letterbox and the camera
// following below still run for it.
bool in_overworld(const subzandrel::ActiveView& view) {
    return view.subworld && view.subworld->value == subzandrel::kOverworld;
}

// Halves round away from zero, so 2.5 gives 3. The cast saturates because a plain conversion of a
// float outside the target's range is undefined behaviour.
std::uint32_t rounded(float value) {
    return engine::saturating_cast<std::uint32_t>(engine::round_half_away_from_zero(value));
}

// The extent has to match the one prepare_presentation_camera restores, so that a new camera and a
// reused one show the selection screen alike. The depth range reaches equally far to both sides of
// zero, which keeps negative and positive z values in view.
engine::OrthoProjection start_projection() {
    engine::OrthoProjection projection;
    projection.near = -1000.0f;
    projection.far = 1000.0f;
    projection.origin = {0.5f, 0.5f};
    projection.extent = engine::ViewExtent::Height(kSelectionViewHeight);
    projection.scale = 1.0f;
    return projection;
}

}  // namespace

// The camera starts at the origin without a viewport of its own. The sample count is set only
// here: prepare_presentation_camera passes it on for a new camera and leaves that of an existing
// one alone.
engine::Entity spawn_presentation_camera(engine::Commands& commands, std::uint32_t samples) {
    engine::RenderCamera camera;
    camera.msaa_samples = samples;
    camera.order = kPresentationCameraOrder;
    return commands
        .spawn(std::move(camera), start_projection(), engine::Transform{},
               engine::LayerMask::of({kDefaultLayer}), PresentationCamera{})
        .id();
}

// Brings an existing camera back to its starting state for the selection screen, or spawns one if
// there is none. It undoes what a game leaves behind: the followed position, the in-game extent,
// the letterbox and the layers.
void prepare_presentation_camera(engine::Commands& commands, const PresentationCameras& cameras,
                                 engine::ResMut<CameraView>& view, std::uint32_t msaa_samples) {
    bool found = false;
    const auto start_extent = engine::ViewExtent::Height(kSelectionViewHeight);
    const auto start_layers = engine::LayerMask::of({kDefaultLayer});
    // Change-driven: the renderer and the framing react to writes, so only real differences are written.
    for (auto [entity, transform, projection, camera, layers] : cameras) {
        found = true;
        const glm::vec3& at = transform.get().translation;
        // Only x and y are compared and reset; the camera's z stays as it is.
        if (at.x != 0.0f || at.y != 0.0f) {
            transform->translation.x = 0.0f;
            transform->translation.y = 0.0f;
        }
        if (projection.get().extent != start_extent) {
            projection->extent = start_extent;
            // The in-game extent is applied only on a change of the view size: without this mark a second
            // game would keep the selection's extent.
            view.set_changed();
        }
        if (camera.get().viewport) camera->viewport.reset();
        // The layer mask is optional on a camera, so a missing one is inserted and a present one
        // is written only if it differs.
        if (!layers)
            commands.insert(entity, start_layers);
        else
            layers.set_if_different(start_layers);
    }
    if (!found) spawn_presentation_camera(commands, msaa_samples);
}

// Finds the largest centred rectangle of the given aspect inside the window. At 1.6, a 1920 by
// 1080 window gives 1728 by 1080 with 96 pixels free on the left; a 1000 by 1000 window is too
// narrow for 1600, so it gives 1000 by 625, starting 187 pixels along the other axis. A window
// with a zero side gives no viewport.
std::optional<engine::Viewport> letterbox_viewport(std::uint32_t window_width, std::uint32_t window_height,
                                                   float aspect) {
    if (window_width == 0 || window_height == 0) return std::nullopt;
    std::uint32_t w = rounded(static_cast<float>(window_height) * aspect);
    std::uint32_t h = window_height;
    if (window_width < w) {
        w = window_width;
        h = rounded(static_cast<float>(window_width) / aspect);
    }
    // A NaN or extreme aspect can round past the window on the other axis; the viewport stays inside.
    h = std::min(h, window_height);
    // The subtractions are unsigned, so w and h must not exceed the window or the offsets would
    // wrap round to huge values. The branch above bounds w and the minimum bounds h.
    return engine::Viewport{{(window_width - w) / 2, (window_height - h) / 2}, {w, h}, 0.0f, 1.0f};
}

// Copies the view's height into the projection. It runs on entering the game and again each frame
// there, but does nothing until the view is marked changed, which is why the restoration above
// marks it.
void configure_ingame_camera(
    engine::Res<CameraView> view,
    engine::Query<engine::Mut<engine::OrthoProjection>, engine::With<PresentationCamera>> cameras) {
    if (!view.is_changed()) return;
    const auto extent = engine::ViewExtent::Height(static_cast<float>(view->height));
    for (auto [projection] : cameras)
        if (projection.get().extent != extent) projection->extent = extent;
}

void apply_letterbox_viewport(
    engine::Res<subzandrel::ActiveView> active, engine::Res<CameraView> view,
    engine::Res<engine::State<session::ClientScreen>> screen,
    engine::Query<const engine::Window&, engine::With<engine::PrimaryWindow>> windows,
    engine::Query<engine::Mut<engine::RenderCamera>, engine::With<PresentationCamera>> cameras) {
    // In the Overworld the viewport is left alone, so this system and the Overworld's own framing
    // do not compete for it.
    if (in_overworld(*active)) return;
    const auto window = windows.single();
    const auto camera = cameras.single();
    if (!window || !camera) return;
    // Both sizes are converted before dividing, since a division of integers would cut 16 by 9
    // down to 1.
    const float aspect = screen->get() == session::ClientScreen::InGame
                             ? static_cast<float>(view->width) / static_cast<float>(view->height)
                             : kSelectionAspect;
    const engine::Window& w = std::get<0>(*window);
    // A minimised window keeps the last viewport; the rule takes over again once it has a size.
    const auto viewport = letterbox_viewport(w.physical_width, w.physical_height, aspect);
    if (!viewport) return;
    auto& render_camera = std::get<0>(*camera);
    if (render_camera.get().viewport != viewport) render_camera->viewport = viewport;
}

// Centres the camera on the local character's body pivot, without smoothing. The movement intent
// is what tells the local character from the others here. It must run after the frame's positions
// are placed, or the camera would trail the character by a frame. Excluding the camera from the
// first query keeps the read and the written transforms on separate entities.
void follow_local_character(
    engine::Res<subzandrel::ActiveView> active,
    engine::Query<const engine::Transform&, const tessary::BodyPivot&, engine::With<RenderedCharacter>,
                  engine::With<zandrel_world_data::input::MovementIntent>,
                  engine::Without<PresentationCamera>>
        characters,
    engine::Query<engine::Mut<engine::Transform>, engine::With<PresentationCamera>> cameras) {
    if (in_overworld(*active)) return;
    const auto character = characters.single();
    const auto camera = cameras.single();
    if (!character || !camera) return;
    const auto& [transform, pivot] = *character;
    // The pivot is added without the character's rotation, so the rocking of a run does not shake
    // the camera.
    const float x = transform.translation.x + pivot.value.x;
    const float y = transform.translation.y + pivot.value.y;
    auto& camera_transform = std::get<0>(*camera);
    const glm::vec3& at = camera_transform.get().translation;
    if (at.x != x || at.y != y) {
        camera_transform->translation.x = x;
        camera_transform->translation.y = y;
    }
}

}  // namespace zandrel_client::presentation

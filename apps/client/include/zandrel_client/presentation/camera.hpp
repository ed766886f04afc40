// The presentation camera: its values at creation, its in-game extent, the letterboxed viewport and
// following the local character outside the Overworld.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/ecs/fwd.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/presentation/camera_view.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_client/tessary/character_visual.hpp"
#include "zandrel_world_data/input.hpp"

namespace zandrel_client::presentation {

// The world height the selection screen is laid out in: 15 × 9.375 units in a 1.6 window.
inline constexpr float kSelectionViewHeight = 9.375f;

// Spawns the presentation camera with its start values: layer 0, depth ±1000, a fixed vertical extent of
// 9.375, no viewport, `samples` per pixel.
engine::Entity spawn_presentation_camera(engine::Commands& commands, std::uint32_t samples);

// The largest rectangle of aspect width ÷ height that fits the window, centred; none for a zero-sized
// window (nothing to fit).
using PresentationCameras =
    engine::Query<engine::Entity, engine::Mut<engine::Transform>, engine::Mut<engine::OrthoProjection>,
                  engine::Mut<engine::RenderCamera>, engine::Option<engine::Mut<engine::LayerMask>>,
                  engine::With<PresentationCamera>>;

// On entering the selection screen: the camera is spawned the first time; later its position, extent,
// layer 0 alone and whole-window drawing are put back, which a game may have changed. A restored extent
// marks `view` changed, so the next game sets its own extent again.
void prepare_presentation_camera(engine::Commands& commands, const PresentationCameras& cameras,
                                 engine::ResMut<CameraView>& view, std::uint32_t msaa_samples);

std::optional<engine::Viewport> letterbox_viewport(std::uint32_t window_width, std::uint32_t window_height,
                                                   float aspect);

void configure_ingame_camera(
    engine::Res<CameraView> view,
    engine::Query<engine::Mut<engine::OrthoProjection>, engine::With<PresentationCamera>> cameras);

void apply_letterbox_viewport(
    engine::Res<subzandrel::ActiveView> active, engine::Res<CameraView> view,
    engine::Res<engine::State<session::ClientScreen>> screen,
    engine::Query<const engine::Window&, engine::With<engine::PrimaryWindow>> windows,
    engine::Query<engine::Mut<engine::RenderCamera>, engine::With<PresentationCamera>> cameras);

void follow_local_character(
    engine::Res<subzandrel::ActiveView> active,
    engine::Query<const engine::Transform&, const tessary::BodyPivot&, engine::With<RenderedCharacter>,
                  engine::With<zandrel_world_data::input::MovementIntent>,
                  engine::Without<PresentationCamera>>
        characters,
    engine::Query<engine::Mut<engine::Transform>, engine::With<PresentationCamera>> cameras);

}  // namespace zandrel_client::presentation

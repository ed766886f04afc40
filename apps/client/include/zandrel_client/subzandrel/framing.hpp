// Framing the Overworld with the presentation camera: how many tiles it shows, the integer pixel scale of
// a settled view, the centred viewport, and the easing between frames while the view changes.
#pragma once

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <optional>

#include "engine/ecs/fwd.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "engine/window/window.hpp"
#include "zandrel_client/presentation/camera_view.hpp"
#include "zandrel_client/subzandrel/view.hpp"

namespace zandrel_client::subzandrel {

// Centre in world metres, size in tiles.
struct ViewFrame {
    glm::vec2 centre{0.0f};
    glm::vec2 size{0.0f};
    friend bool operator==(const ViewFrame&, const ViewFrame&) = default;
};

struct ViewGlide {
    std::optional<ViewFrame> current;       // what the camera was given last
    std::optional<ViewFrame> flight_start;  // captured on a flight's first framed frame
    bool centring = false;                  // the centre still eases after the follow mode changed
    std::optional<zandrel_world_data::jump::CameraFollow> last_follow;
    friend bool operator==(const ViewGlide&, const ViewGlide&) = default;
};

// The framing system's memory between frames.
struct ViewFraming {
    ViewGlide glide;
    bool ran = false;
    std::optional<zandrel_world_data::subworld::SubworldId> previous_subworld;
};

using FramingWindows = engine::Query<const engine::Window&, engine::With<engine::PrimaryWindow>>;
using FramingCharacters =
    engine::Query<const engine::Transform&, engine::Option<const zandrel_world_data::jump::CameraRadius&>,
                  engine::Option<const zandrel_world_data::jump::CameraFollow&>,
                  engine::Option<const zandrel_world_data::jump::JumpState&>,
                  engine::Option<const zandrel_world_data::portal::PortalState&>,
                  engine::With<presentation::RenderedCharacter>,
                  engine::With<zandrel_world_data::input::MovementIntent>,
                  engine::Without<presentation::PresentationCamera>>;
using FramedCameras =
    engine::Query<engine::Entity, engine::Mut<engine::RenderCamera>, engine::Mut<engine::OrthoProjection>,
                  engine::Mut<engine::Transform>, engine::Option<engine::Mut<engine::LayerMask>>,
                  engine::With<presentation::PresentationCamera>>;

// Sets the presentation camera's viewport, extent, layers and position while the view is in the
// Overworld; on leaving it, hands the camera back once (layer 0, the in-game extent).
void configure_view_camera(engine::Res<ActiveView> view, engine::Res<presentation::CameraView> camera_view,
                           engine::Res<engine::Time> time, engine::Res<ViewStep> step,
                           engine::ResMut<ViewZoom> zoom, FramingWindows windows,
                           FramingCharacters characters, FramedCameras cameras, engine::Commands commands,
                           engine::Local<ViewFraming> state);

}  // namespace zandrel_client::subzandrel

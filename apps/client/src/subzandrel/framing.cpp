// The Overworld camera's framing: target size and follow mode from the character's state, easing or
// flight interpolation toward them, then the letterboxed viewport at an integer scale once settled.
#include "zandrel_client/subzandrel/framing.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "engine/core/numeric.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_client/render_ids.hpp"
#include "zandrel_subzandrel/map.hpp"

namespace zandrel_client::subzandrel {
namespace {

using zandrel_world_data::jump::CameraFollow;
using zandrel_world_data::jump::CameraRadius;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::portal::PortalPhase;

// Closer than this (tiles or metres) an easing value snaps to its target.
constexpr float kSnap = 0.02f;
// Per-second rate of the exponential easing.
constexpr double kEaseRate = 9.0;

// A radius counts the tiles on each side of the middle one, so the span is 2r + 1: radius 11 by 6
// gives 23 by 13. The value is widened to 32 bits before it is doubled.
glm::vec2 size_of(CameraRadius r) {
    return {static_cast<float>(2u * std::uint32_t{r.x} + 1u),
            static_cast<float>(2u * std::uint32_t{r.y} + 1u)};
}

// Computed in double: a room from the server may lie anywhere in i32.
glm::vec2 room_centre(RoomCoord room) {
    // 11.5 and 6.5 are half of the default 23 by 13 frame, added to the room's lower corner.
    return {static_cast<float>(kWorldOffset + double{kRoomWidth} * room.x + 11.5),
            static_cast<float>(kWorldOffset + double{kRoomHeight} * room.y + 6.5)};
}

// With k = 1 this returns exactly `to`, so a finished flight ends on its target without a rounding
// remainder.
glm::vec2 mix(glm::vec2 from, glm::vec2 to, float k) { return (1.0f - k) * from + k * to; }

bool is_ghost(const zandrel_world_data::portal::PortalState* portal) {
    return portal != nullptr && (std::holds_alternative<PortalPhase::Ghost>(portal->phase) ||
                                 std::holds_alternative<PortalPhase::ExitPlacing>(portal->phase));
}

// Gives the camera the wanted mask. Without a mask component there is nothing to write to, so one
// is inserted through the commands, and only if the wanted mask differs from the default.
void set_layers(engine::Commands& commands, engine::Entity camera, engine::Mut<engine::LayerMask>& layers,
                engine::LayerMask wanted) {
    if (!layers) {
        // A camera without layers is on layer 0.
        if (wanted != engine::LayerMask{}) commands.insert(camera, wanted);
        return;
    }
    layers.set_if_different(wanted);
}

void set_extent_height(engine::Mut<engine::OrthoProjection>& projection, float height) {
    const engine::ViewExtent wanted = engine::ViewExtent::Height(height);
    if (projection.get().extent != wanted) projection->extent = wanted;
}

// Converts a length in tiles to whole pixels. The cap at `limit` matters to the caller, which
// subtracts the result from the window size in unsigned arithmetic.
std::uint32_t pixels(float extent, float scale, std::uint32_t limit) {
    const double rounded = engine::round_half_away_from_zero(static_cast<double>(extent * scale));
    return std::min(limit, engine::saturating_cast<std::uint32_t>(rounded));
}

}  // namespace

// Runs in stages: pick a target size and centre, derive this frame's size and centre from them,
// then write viewport, zoom and camera position. The glide state carries the last frame drawn from
// run to run, so every change of target starts from what is on screen.
void configure_view_camera(engine::Res<ActiveView> view, engine::Res<presentation::CameraView> camera_view,
                           engine::Res<engine::Time> time, engine::Res<ViewStep> step,
                           engine::ResMut<ViewZoom> zoom, FramingWindows windows,
                           FramingCharacters characters, FramedCameras cameras, engine::Commands commands,
                           engine::Local<ViewFraming> state) {
    const auto window = windows.single();
    const auto camera = cameras.single();
    // Returns before `ran` is set, so the first-run setup below still happens once both the window
    // and the camera exist.
    if (!window || !camera) return;
    auto [camera_entity, render, projection, transform, layers] = *camera;
    ViewGlide& glide = state->glide;
    // On the first run the stored subworld may already equal the view's, and the comparison alone
    // would then skip the setup.
    const bool first_run = !state->ran;
    state->ran = true;
    // Called on each exit below, so that the next run compares against the subworld of this one.
    const auto remember = [&] { state->previous_subworld = view->subworld; };

    if (!view->subworld || view->subworld->value != kOverworld) {
        if (first_run || state->previous_subworld != view->subworld) {
            // Dropping the glide makes the next visit to the Overworld start directly on its
            // target instead of easing from an old position.
            glide = ViewGlide{};
            set_layers(commands, camera_entity, layers, engine::LayerMask::of({kDefaultLayer}));
            set_extent_height(projection, static_cast<float>(camera_view->height));
        }
        remember();
        return;
    }
    set_layers(commands, camera_entity, layers, engine::LayerMask::of({kOverworldLayer}));

    // Target size and follow mode.
    const auto local = characters.first();
    const CameraRadius step_radius = view_step_radius(*step);
    glm::vec2 target_size = size_of(CameraRadius{11, 6});
    CameraFollow follow = CameraFollow::Entity;
    const zandrel_world_data::jump::JumpState* jump = nullptr;
    if (local) {
        const auto& [character_transform, radius, character_follow, jump_state, portal] = *local;
        jump = jump_state;
        // A character without a jump state does not count as idle, so its own radius and follow
        // mode apply.
        const bool idle = jump != nullptr && std::holds_alternative<JumpPhase::Idle>(jump->phase);
        if (idle && is_ghost(portal)) {
            // Three times the default frame in both directions: 3 × 23 by 3 × 13.
            target_size = {69.0f, 39.0f};
            follow = CameraFollow::Room;
        } else if (idle) {
            target_size = size_of(step_radius);
        } else {
            // While not idle, the character's own components decide. A missing one leaves the
            // default set above.
            if (radius != nullptr) target_size = size_of(*radius);
            if (character_follow != nullptr) follow = *character_follow;
        }
    }
    const auto* flying = jump != nullptr ? std::get_if<JumpPhase::Flying>(&jump->phase) : nullptr;

    // Target centre.
    glm::vec2 target_centre;
    // Entity follow without a local character falls through to the active room's centre.
    if (follow == CameraFollow::Entity && local) {
        const glm::vec3 t = std::get<0>(*local).translation;
        target_centre = {t.x, t.y};
    } else if (view->room) {
        target_centre = room_centre(*view->room);
    } else {
        // With nothing to centre on, the last frame is kept. The start of a flight survives only
        // while that flight is still running.
        if (flying == nullptr) glide.flight_start.reset();
        remember();
        return;
    }

    ViewFrame frame;
    if (flying != nullptr) {
        // Progress runs from 0 to 1 as the ticks run out. The floor of 1 on the total avoids a
        // division by zero.
        const float p = 1.0f - static_cast<float>(flying->ticks_left) /
                                   static_cast<float>(std::max<std::uint16_t>(flying->total, 1));
        // Smoothstep, slow at both ends. With 15 of 20 ticks left, p = 0.25 and k = 0.0625 × 2.5 ≈
        // 0.156.
        const float k = p * p * (3.0f - 2.0f * p);
        // Captured once per flight. Interpolating from the current frame instead would compound k
        // on every run.
        if (!glide.flight_start)
            glide.flight_start = glide.current.value_or(ViewFrame{target_centre, target_size});
        const ViewFrame start = *glide.flight_start;
        // Heads for the step radius, which is also the idle target size, so an ordinary landing
        // causes no jump in size.
        frame.size = mix(start.size, size_of(step_radius), k);
        if (follow == CameraFollow::Entity) {
            frame.centre = target_centre;
        } else {
            const auto landing = zandrel_subzandrel::map::room_of(flying->to);
            frame.centre = mix(start.centre, room_centre(RoomCoord{landing.x, landing.y}), k);
            glide.centring = false;
        }
    } else {
        glide.flight_start.reset();
        if (!glide.current) {
            frame = {target_centre, target_size};
        } else {
            // The exponential makes the easing independent of the frame rate: one long step covers
            // as much as two half steps. At 1/60 s, k = 1 − e^−0.15 ≈ 0.139.
            const float k = static_cast<float>(1.0 - std::exp(-kEaseRate * time->delta_seconds_f64()));
            // The centre eases only after a change of follow mode. Otherwise it sits on its
            // target, so the camera does not lag behind a walking character.
            if (glide.last_follow != follow) glide.centring = true;
            frame.centre = target_centre;
            if (glide.centring) {
                const glm::vec2 c = mix(glide.current->centre, target_centre, k);
                if (glm::distance(c, target_centre) < kSnap)
                    glide.centring = false;
                else
                    frame.centre = c;
            }
            const glm::vec2 s = mix(glide.current->size, target_size, k);
            // The snap has to assign the target itself, because the integer scale below depends on
            // an exact comparison with it.
            frame.size = glm::distance(s, target_size) < kSnap ? target_size : s;
        }
    }
    glide.current = frame;
    glide.last_follow = follow;

    const auto& w = std::get<0>(*window);
    const std::uint32_t width = w.physical_width;
    const std::uint32_t height = w.physical_height;
    if (frame.size.x > 0.0f && frame.size.y > 0.0f && width != 0 && height != 0) {
        float m =
            std::min(static_cast<float>(width) / frame.size.x, static_cast<float>(height) / frame.size.y);
        // Whole pixels per tile once settled, fractional while the size is moving. A 1920 by 1080
        // window with 23 by 13 tiles gives m ≈ 83.08, so 83, and a viewport of 1909 by 1079 at (5,
        // 0).
        if (frame.size == target_size) m = std::floor(m);
        const float scale = std::max(m, 1.0f);
        const std::uint32_t vw = pixels(frame.size.x, scale, width);
        const std::uint32_t vh = pixels(frame.size.y, scale, height);
        engine::Viewport viewport;
        viewport.position = {(width - vw) / 2, (height - vh) / 2};
        viewport.size = {vw, vh};
        const auto& current = render.get().viewport;
        if (!current || current->position != viewport.position || current->size != viewport.size)
            render->viewport = viewport;
        // Taken from the rounded and capped height, so it reflects the viewport really in use.
        const float per_tile = static_cast<float>(vh) / frame.size.y;
        // Written as a negated comparison so that a NaN in the stored zoom also counts as
        // different and is replaced.
        if (!(std::fabs(zoom.get().pixels_per_tile - per_tile) <= 0.001f)) zoom->pixels_per_tile = per_tile;
        set_extent_height(projection, frame.size.y);
    }
    const glm::vec3 at = transform.get().translation;
    // Only x and y are written; the camera keeps its depth.
    if (at.x != frame.centre.x || at.y != frame.centre.y) {
        transform->translation.x = frame.centre.x;
        transform->translation.y = frame.centre.y;
    }
    remember();
}

}  // namespace zandrel_client::subzandrel

// The Overworld view's shared state: which room and subworld the view follows, the framing step the player
// cycles, and the zoom the camera settled on. Input and frame statistics read these; the view writes them.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/ecs/fwd.hpp"
#include "zandrel_client/frame_stats/telemetry_event.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_client::subzandrel {

struct RoomCoord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const RoomCoord&, const RoomCoord&) = default;
    friend auto operator<=>(const RoomCoord&, const RoomCoord&) = default;
};

// Written only on a real change, so its change mark means one.
struct ActiveView {
    std::optional<RoomCoord> room;  // only while the local character is in the Overworld
    RoomCoord reach;                // rooms drawn on each side of room
    std::optional<zandrel_world_data::subworld::SubworldId> subworld;  // none until a local character is seen
    friend bool operator==(const ActiveView&, const ActiveView&) = default;
};

// Cycles 0, 1, 2: how many tiles around the character the Overworld view shows.
struct ViewStep {
    std::uint64_t value = 0;
    friend bool operator==(const ViewStep&, const ViewStep&) = default;
};

struct ViewZoom {
    float pixels_per_tile = std::numeric_limits<float>::infinity();  // until the view is first framed
    bool trees_far = false;
    bool flat_detail = false;
    friend bool operator==(const ViewZoom&, const ViewZoom&) = default;
};

inline constexpr std::uint8_t kOverworld = 1;
inline constexpr std::uint8_t kArenas = 4;
inline constexpr std::int32_t kRoomWidth = 23;
inline constexpr std::int32_t kRoomHeight = 13;
// The Overworld's tiles start this far from the world origin, in metres on both axes.
inline constexpr float kWorldOffset = 100.0f;

// The half-extent in tiles that a view step shows: (11, 6), (13, 7), (9, 5) for step mod 3.
zandrel_world_data::jump::CameraRadius view_step_radius(ViewStep step);

// The player's own character as the view sees it: the first rendered character that carries intents.
using ViewCharacters =
    engine::Query<engine::Entity, engine::Option<const zandrel_world_data::subworld::SubworldId&>,
                  engine::Option<const zandrel_world_data::subworld::GridMover&>,
                  engine::Option<const zandrel_world_data::jump::CameraRadius&>,
                  engine::Option<const zandrel_world_data::jump::JumpState&>,
                  engine::Option<const zandrel_world_data::portal::PortalState&>,
                  engine::With<presentation::RenderedCharacter>,
                  engine::With<zandrel_world_data::input::MovementIntent>>;
using JumpCharacters = engine::Query<engine::Option<const zandrel_world_data::jump::JumpState&>,
                                     engine::With<presentation::RenderedCharacter>,
                                     engine::With<zandrel_world_data::input::MovementIntent>>;

// Follows the local character's room and reach; leaves the view alone while no local character exists.
void track_active_view(ViewCharacters characters, engine::ResMut<ActiveView> view);

// "idle", "charging_jump", "charging_fly", "charging_blink", "charging_teleport" or "flying".
std::string_view jump_phase_label(const zandrel_world_data::jump::JumpState& state);

// One "jump_phase" record per change of the local character's phase label.
void report_jump_phase(JumpCharacters characters,
                       engine::MessageWriter<frame_stats::TelemetryEvent> telemetry,
                       engine::Local<std::optional<std::string_view>> last_label);

}  // namespace zandrel_client::subzandrel

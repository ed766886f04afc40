// Which room the Overworld view is built around, how many rooms it reaches, and the jump-phase telemetry.
#include "zandrel_client/subzandrel/view.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "engine/ecs/ecs.hpp"
#include "zandrel_subzandrel/map.hpp"

namespace zandrel_client::subzandrel {
namespace {

using zandrel_world_data::jump::AbilityClass;
using zandrel_world_data::jump::CameraRadius;
using zandrel_world_data::jump::JumpKind;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::portal::PortalPhase;

// Inside this helper the map library's function needs its qualified name, since an unqualified
// call would find this overload; the result is repacked as the client's RoomCoord.
RoomCoord room_of(zandrel_world_data::subworld::TileCoord tile) {
    const auto room = zandrel_subzandrel::map::room_of(tile);
    return {room.x, room.y};
}

}  // namespace

// The step wraps around the table instead of being range-checked, so step 4 gives 4 % 3 = 1 and
// the radius {13, 7}.
CameraRadius view_step_radius(ViewStep step) {
    static constexpr std::array<CameraRadius, 3> kRadii{CameraRadius{11, 6}, CameraRadius{13, 7},
                                                        CameraRadius{9, 5}};
    return kRadii[step.value % kRadii.size()];
}

// Works on the first character of the query. It builds a fresh ActiveView instead of editing the
// old one, so nothing from the previous room or reach lingers.
void track_active_view(ViewCharacters characters, engine::ResMut<ActiveView> view) {
    const auto local = characters.first();
    if (!local) return;
    const auto& [entity, subworld, mover, radius, jump, portal] = *local;
    // A local character whose subworld has not arrived yet is not looked at, nor one in a subworld this
    // client does not know (a server's garbage, 255): the view stays as it was.
    if (subworld == nullptr || (subworld->value != kOverworld && subworld->value != kArenas)) return;

    ActiveView next;
    // Two rooms on both axes is the floor: a camera radius can widen the reach but not narrow it,
    // so (1, 3) becomes (2, 3).
    next.reach = {2, 2};
    if (radius != nullptr) {
        const auto [a, b] = radius->rooms_reached(kRoomWidth, kRoomHeight);
        next.reach = {std::max(a, 2), std::max(b, 2)};
    }
    next.subworld = *subworld;
    // In the arenas no room is chosen, and next.room keeps its default.
    if (subworld->value == kOverworld) {
        const auto* flying = jump != nullptr ? std::get_if<JumpPhase::Flying>(&jump->phase) : nullptr;
        const auto* ghost = portal != nullptr ? std::get_if<PortalPhase::Ghost>(&portal->phase) : nullptr;
        const auto* exit =
            portal != nullptr ? std::get_if<PortalPhase::ExitPlacing>(&portal->phase) : nullptr;
        // The order decides when several states hold at once: a flight's destination wins over a
        // portal room, and both win over the mover, whose tile may still lie in the room being
        // left.
        if (flying != nullptr) {
            next.room = room_of(flying->to);
        } else if (ghost != nullptr) {
            next.room = RoomCoord{ghost->room.x, ghost->room.y};
        } else if (exit != nullptr) {
            next.room = RoomCoord{exit->room.x, exit->room.y};
        } else if (mover != nullptr) {
            // A tile being walked to counts before the tile stood on, so the view changes room as
            // soon as the target is set.
            next.room = room_of(mover->target.value_or(mover->tile));
        }
    }
    view.set_if_different(next);
}

// States other than flying and charging share the label "idle". The ability class matters only
// while charging: Magic with Rooms gives "charging_teleport", another class with Rooms gives
// "charging_fly".
std::string_view jump_phase_label(const zandrel_world_data::jump::JumpState& state) {
    if (std::holds_alternative<JumpPhase::Flying>(state.phase)) return "flying";
    const auto* charging = std::get_if<JumpPhase::Charging>(&state.phase);
    if (charging == nullptr) return "idle";
    const bool rooms = charging->kind == JumpKind::Rooms;
    if (state.class_ == AbilityClass::Magic) return rooms ? "charging_teleport" : "charging_blink";
    return rooms ? "charging_fly" : "charging_jump";
}

// Sends an event when the label changes, not on each run. last_label may keep a string_view
// between runs because jump_phase_label returns string literals, which live as long as the
// program.
void report_jump_phase(JumpCharacters characters,
                       engine::MessageWriter<frame_stats::TelemetryEvent> telemetry,
                       engine::Local<std::optional<std::string_view>> last_label) {
    const auto local = characters.first();
    const auto* state = local ? std::get<0>(*local) : nullptr;
    if (state == nullptr) {
        // Forgetting the label makes the next jump state report its phase even if it equals the
        // last one sent.
        last_label->reset();
        return;
    }
    const std::string_view label = jump_phase_label(*state);
    // An empty optional compares unequal to a label, so the first phase seen is sent, "idle"
    // included.
    if (*last_label == label) return;
    *last_label = label;
    telemetry.write(frame_stats::TelemetryEvent{"jump_phase", {{"phase", std::string(label)}}});
}

}  // namespace zandrel_client::subzandrel

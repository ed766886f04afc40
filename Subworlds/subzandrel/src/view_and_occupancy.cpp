// The view a character's state calls for, and the tiles it holds.
#include "zandrel_subzandrel/view_and_occupancy.hpp"

#include <algorithm>
#include <variant>

namespace zandrel_subzandrel::jump {

namespace {

using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::portal::PortalPhase;

// Through a portal and looking for the exit.
bool is_ghost(const zandrel_world_data::portal::PortalState* portal) {
    return portal != nullptr && (std::holds_alternative<PortalPhase::Ghost>(portal->phase) ||
                                 std::holds_alternative<PortalPhase::ExitPlacing>(portal->phase));
}

}  // namespace

// Picks the camera by the first state that applies: charging, flying, ghost, then rest. The vision
// is derived from that camera, so the two change together.
View view_for(const JumpRules& rules, const zandrel_world_data::jump::JumpState& jump,
              const zandrel_world_data::portal::PortalState* portal, CameraRadius camera) {
    View view;
    if (const auto* charging = std::get_if<JumpPhase::Charging>(&jump.phase)) {
        const std::uint16_t reach = rules.radius_of(jump.class_, charging->kind, charging->ticks);
        view.camera =
            charging->kind == JumpKind::Tiles ? camera_radius_for_jump(reach) : camera_radius_for_fly(reach);
    } else if (std::holds_alternative<JumpPhase::Flying>(jump.phase)) {
        // No reach is worked out in flight; the radius passed in is kept.
        view.camera = camera;
    } else if (is_ghost(portal)) {
        view.camera = GHOST_CAMERA_RADIUS;
        view.follow = CameraFollow::Room;
    } else {
        view.camera = REST_CAMERA_RADIUS;
    }
    // A room is 23 by 13 tiles, which turns the camera's tiles into rooms. The cap is applied
    // last, to each axis by itself.
    const VisionRadius reached = VisionRadius{1, 1}.covering(view.camera, 23, 13);
    view.vision = {std::min(reached.x, MAX_VISION_ROOMS), std::min(reached.y, MAX_VISION_ROOMS)};
    return view;
}

// Fills two sets: occupied for tiles held now, and reserved for landing tiles that the tile steps
// refuse to enter. Dead characters add to neither, although detect_contacts treats them as
// obstacles.
void add_held_tiles(zandrel_world_data::subworld::SubworldId subworld,
                    const zandrel_world_data::subworld::GridMover& mover,
                    const zandrel_world_data::jump::JumpState* jump,
                    const zandrel_world_data::portal::PortalState* portal,
                    const zandrel_world_data::life::CharacterLifeState* life, TileSet& occupied,
                    TileSet& reserved) {
    if (subworld.value != 1) return;
    if (life != nullptr && *life != zandrel_world_data::life::CharacterLifeState::Alive) return;
    if (jump != nullptr) {
        if (const auto* flying = std::get_if<JumpPhase::Flying>(&jump->phase)) {
            // A flyer holds no ground tile, so it returns before the inserts below. Classes other
            // than Magic leave their landing tile open to others.
            if (jump->class_ == AbilityClass::Magic) reserved.insert(flying->to);
            return;
        }
    }
    // The mover of a ghost still names the portal's tile, which must not count as held.
    if (is_ghost(portal)) return;
    occupied.insert(mover.tile);
    // In mid-step both the tile being left and the one ahead are held.
    if (mover.target) occupied.insert(*mover.target);
}

}  // namespace zandrel_subzandrel::jump

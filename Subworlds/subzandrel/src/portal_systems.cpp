// The portal system as a thin loop over one character's portal tick; values are written back only when
// they changed.
#include "zandrel_subzandrel/portal_systems.hpp"

#include <utility>

#include "engine/ecs/ecs.hpp"
#include "zandrel_subzandrel/portal_step.hpp"

namespace zandrel_subzandrel::portal {

// Gives each character one portal tick and turns the returned event into a message. A character
// yields at most one message per run, since the tick returns a single optional event.
void advance_portal(engine::Res<jump::JumpRules> rules, engine::Res<zandrel_simulation::MovementStep> step,
                    engine::Res<jump::OccupiedTiles> occupied, engine::MessageWriter<PortalPlaced> placed,
                    engine::MessageWriter<PortalExitPlaced> exits, PortalTravellers characters) {
    for (auto [entity, subworld, intent, portal_intent, confirm, position, velocity, mover, state, life, jump,
               can_portal] : characters) {
        // The tick assigns velocity and held flags even when their values stay the same. Working
        // on copies lets the comparison below decide what counts as a change.
        auto new_position = position.get();
        auto new_velocity = velocity.get();
        auto new_mover = mover.get();
        auto new_state = state.get();
        // For can_portal the presence of the component is what matters; its content is not read.
        const auto event =
            advance_portal_one(*rules, step->seconds_per_tick, occupied->tiles, subworld, intent,
                               PortalButtons{portal_intent.pressed, confirm.pressed}, can_portal != nullptr,
                               new_position, new_velocity, new_mover, new_state, life, jump);
        position.set_if_different(new_position);
        velocity.set_if_different(new_velocity);
        mover.set_if_different(new_mover);
        state.set_if_different(std::move(new_state));
        if (!event) continue;
        // Placed and ExitPlaced are the two kinds the tick returns, so a third kind would land in
        // the else branch.
        if (event->kind == PortalEvent::Kind::Placed) {
            placed.write(PortalPlaced{entity, event->tile});
        } else {
            exits.write(PortalExitPlaced{entity, event->tile});
        }
    }
}

}  // namespace zandrel_subzandrel::portal

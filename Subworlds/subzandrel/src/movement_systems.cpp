// The tile-step systems as thin loops over the per-character rules, and the registration that orders
// the whole Overworld step inside the simulation's tick.
#include "zandrel_subzandrel/movement_systems.hpp"

#include "engine/ecs/ecs.hpp"
#include "zandrel_simulation/exertion.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_subzandrel/portal_systems.hpp"

namespace zandrel_subzandrel::movement {

// Applies the tile-step and contact rules to the queried characters and sets the order of the
// Overworld systems within a tick. Held tiles are gathered first, then jumps advance, then
// portals, and tile steps come last, with contacts detected between jumps and steps. The set of
// reserved tiles links these stages: it is rebuilt before the jumps and read by both contact
// detection and stepping. Results leave as component writes or as messages.
void advance_tile_steps(engine::Res<TileStepRules> rules, engine::Res<zandrel_simulation::MovementStep> step,
                        engine::OptionRes<jump::ReservedTiles> reserved, TileSteppers characters) {
    // Without the resource the rules receive a null pointer instead of an empty set.
    const TileSet* reserved_tiles = reserved ? &reserved->tiles : nullptr;
    for (auto [subworld, intent, position, velocity, mover, life, jump, portal, mass] : characters) {
        // The rule works on copies, so a character whose values come out equal is not marked as
        // changed.
        auto new_velocity = velocity.get();
        auto new_mover = mover.get();
        advance_tile_step(*rules, step->seconds_per_tick, reserved_tiles, subworld, intent, position,
                          new_velocity, new_mover, life, jump, portal, mass);
        velocity.set_if_different(new_velocity);
        mover.set_if_different(new_mover);
    }
}

void detect_tile_contacts(engine::OptionRes<jump::ReservedTiles> reserved,
                          engine::MessageWriter<AnkhContact> ankh_contacts,
                          engine::MessageWriter<TileCollision> collisions,
                          engine::Local<ContactScratch> scratch, PlacedAnkhs ankhs,
                          ContactSteppers characters) {
    // The scratch lists outlive the call, so they must be emptied first; clearing keeps their
    // storage for the next tick.
    scratch->ankhs.clear();
    for (auto [ankh, subworld, position] : ankhs) scratch->ankhs.push_back({subworld, position, ankh.link});
    scratch->characters.clear();
    scratch->entities.clear();
    for (auto [entity, subworld, intent, mover, life, jump, portal] : characters) {
        // Both lists grow together, because a contact names its characters by index and the same
        // index must find the entity.
        scratch->characters.push_back({subworld, intent, mover, life, jump, portal});
        scratch->entities.push_back(entity);
    }
    const TileSet* reserved_tiles = reserved ? &reserved->tiles : nullptr;
    for (const TileContact& contact : detect_contacts(scratch->characters, scratch->ankhs, reserved_tiles)) {
        const engine::Entity entity = scratch->entities[contact.character];
        if (contact.kind == TileContact::Kind::Ankh) {
            ankh_contacts.write(AnkhContact{entity, contact.link});
        } else {
            // The index in contact.other is read only for contacts between characters; an Ankh
            // contact carries a link instead.
            collisions.write(TileCollision{entity, scratch->entities[contact.other], contact.tile});
        }
    }
}

void clear_grid_intents(GridIntentHolders characters) {
    for (auto [subworld, attack, secondary, run, dash] : characters) {
        // Characters in other subworlds keep their intents.
        if (subworld.value != 1) continue;
        attack.set_if_different(zandrel_world_data::input::AttackIntent{false});
        secondary.set_if_different(zandrel_world_data::input::AttackSecondaryIntent{false});
        run.set_if_different(zandrel_world_data::input::RunIntent{false});
        dash.set_if_different(zandrel_world_data::input::DashIntent{false});
    }
}

// Messages and resources are registered ahead of the systems that use them. The caller chooses the
// schedule, and predicting leaves out the view system alone.
void add_subzandrel_step(engine::App& app, bool predicting, engine::ScheduleLabel schedule) {
    using zandrel_simulation::SimulationSet;
    using zandrel_simulation::update_exertion;
    app.add_message<TileCollision>();
    app.add_message<AnkhContact>();
    app.add_message<jump::JumpLanded>();
    app.init_resource<jump::OccupiedTiles>();
    app.init_resource<jump::ReservedTiles>();

    // Running before advance_jump gives all jumpers of a tick the same occupied set, whatever
    // order the loop visits them in.
    app.add_systems(
        schedule,
        engine::system<jump::update_occupied_tiles>().after(update_exertion).before(jump::advance_jump));
    // A landing writes mover.tile, so jumps come before the tile steps, which then start from the
    // new tile. Velocities set in flight are ready before the Collision set.
    app.add_systems(schedule, engine::system<jump::advance_jump>()
                                  .after(update_exertion)
                                  .before(advance_tile_steps)
                                  .before(SimulationSet::Collision));
    if (!predicting) app.add_systems(schedule, engine::system<jump::drive_view>().after(jump::advance_jump));

    app.add_message<portal::PortalPlaced>();
    app.add_message<portal::PortalExitPlaced>();
    // Portals see the jump phases already advanced in this tick, and their own changes are in
    // place before characters step.
    app.add_systems(schedule, engine::system<portal::advance_portal>()
                                  .after(update_exertion)
                                  .after(jump::advance_jump)
                                  .before(advance_tile_steps)
                                  .before(SimulationSet::Collision));
    app.add_systems(schedule, engine::system<advance_tile_steps>()
                                  .after(update_exertion)
                                  .after(jump::advance_jump)
                                  .before(SimulationSet::Collision));
    // Contacts are read before advance_tile_steps changes the movers, so they pair this tick's
    // intents with the tiles held before the step.
    app.add_systems(schedule, engine::system<detect_tile_contacts>()
                                  .after(update_exertion)
                                  .after(jump::advance_jump)
                                  .before(advance_tile_steps));
}

}  // namespace zandrel_subzandrel::movement

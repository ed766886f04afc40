// The order of one simulation tick, in its predicting (client) and authoritative (server) forms.
#include "zandrel_simulation/schedule.hpp"

#include "engine/ecs/ecs.hpp"
#include "zandrel_simulation/aim.hpp"
#include "zandrel_simulation/combat/hammer_attack.hpp"
#include "zandrel_simulation/combat/hammer_strike.hpp"
#include "zandrel_simulation/combat/mage_attack.hpp"
#include "zandrel_simulation/combat/mage_beam.hpp"
#include "zandrel_simulation/damage.hpp"
#include "zandrel_simulation/exertion.hpp"
#include "zandrel_simulation/life.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_simulation/spatial/blocking.hpp"
#include "zandrel_simulation/spatial/separation.hpp"
#include "zandrel_simulation/status.hpp"

namespace zandrel_simulation {

// Assembles one simulation tick from sets of systems, in a schedule the caller picks. The gameplay
// set runs from gaze and aim through attacks and status to movement; collision is slotted inside
// it so that velocities are corrected before positions change, and resolution then applies damage
// and updates life. The predicting and authoritative forms share the gameplay and damage chains,
// while the authoritative one adds separation and the strike and beam damage systems.
std::string_view to_string(SimulationSet set) {
    switch (set) {
        case SimulationSet::GameplayStep:
            return "GameplayStep";
        case SimulationSet::Collision:
            return "Collision";
        case SimulationSet::Resolution:
            return "Resolution";
    }
    // Reached only by a value that matches none of the cases, such as a cast integer.
    return "SimulationSet(?)";
}

void add_simulation_step(engine::App& app, bool predicting) {
    add_simulation_step(app, engine::FixedUpdate, predicting);
}

void add_simulation_step(engine::App& app, engine::ScheduleLabel schedule, bool predicting) {
    app.add_message<DamageDealt>();

    // Orientation comes last so that it reads the velocity left by collision, not the one first
    // asked for.
    app.add_systems(
        schedule,
        engine::chain(engine::system<update_gaze_direction>(), engine::system<update_weapon_aim>(),
                      engine::system<advance_hammer_attacks>(), engine::system<advance_mage_attacks>(),
                      engine::system<tick_status_effects>(), engine::system<update_exertion>(),
                      engine::system<integrate_movement>(), engine::system<advance_dash>(),
                      engine::system<constrain_embedded_hammer_reach>(),
                      engine::system<update_character_orientation>())
            .in_set(SimulationSet::GameplayStep));

    if (predicting) {
        // Strike and beam damage reach the client only through replicated health.
        app.add_systems(schedule,
                        engine::system<block_colliding_movement>().in_set(SimulationSet::Collision));
    } else {
        // Separation runs first so that blocking judges movement from poses already pushed apart.
        app.add_systems(schedule, engine::chain(engine::system<separate_overlapping_characters>(),
                                                engine::system<separate_characters_from_world>(),
                                                engine::system<block_colliding_movement>())
                                      .in_set(SimulationSet::Collision));
        // Both chains belong to Resolution, but sharing a set gives them no order; the explicit
        // constraint puts this one ahead of the damage step.
        app.add_systems(schedule, engine::chain(engine::system<apply_hammer_strike_damage>(),
                                                engine::system<apply_mage_beam_damage>())
                                      .in_set(SimulationSet::Resolution)
                                      .before(apply_damage));
    }

    app.add_systems(
        schedule,
        engine::chain(engine::system<apply_damage>(), engine::system<expire_mage_beams>(),
                      engine::system<finish_mage_cooldowns>(), engine::system<update_character_life>())
            .in_set(SimulationSet::Resolution));

    // Collision sits between two members of the GameplayStep chain, so it cannot be ordered before
    // or after that set as a whole without making a cycle.
    app.configure_sets(
        schedule, engine::set(SimulationSet::Collision).after(update_exertion).before(integrate_movement));
    // This also places Resolution after Collision, which precedes integrate_movement.
    app.configure_sets(schedule, engine::set(SimulationSet::Resolution).after(SimulationSet::GameplayStep));
}

}  // namespace zandrel_simulation

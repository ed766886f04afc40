// Where the input copy, the Overworld's intent switch-off and the simulation sit in the fixed update.
#include "zandrel_client/prediction/prediction_plugin.hpp"

#include "engine/ecs/ecs.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_subzandrel/movement_systems.hpp"

namespace zandrel_client::prediction {

void ClientPredictionPlugin::build(engine::App& app) const {
    using zandrel_simulation::SimulationSet;
    app.add_systems(engine::FixedUpdate, engine::system<zandrel_network::apply_tick_player_input>().in_set(
                                             PredictionSet::PrepareInput));
    zandrel_simulation::add_simulation_step(app, true);
    zandrel_subzandrel::movement::add_subzandrel_step(app, true);
    app.add_systems(engine::FixedUpdate, engine::system<zandrel_subzandrel::movement::clear_grid_intents>()
                                             .after(zandrel_network::apply_tick_player_input)
                                             .in_set(PredictionSet::PrepareInput));
    // One condition for both sets: until time sync has placed the input timeline the predicted character
    // stands still, while collision, resolution and the Overworld systems go on with the server's values.
    app.configure_sets(engine::FixedUpdate,
                       engine::chain(PredictionSet::PrepareInput, SimulationSet::GameplayStep)
                           .run_if(zandrel_network::client_input_timeline_synced));
}

}  // namespace zandrel_client::prediction

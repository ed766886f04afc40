// configure_client and the input-timeline run condition.
#include "zandrel_network/client_transport.hpp"

#include <cmath>

#include "zandrel_network/join.hpp"
#include "zandrel_network/position_exposure.hpp"
#include "zandrel_network/protocol.hpp"

namespace zandrel_network {

engine::Duration max_extrapolation_time(engine::Duration snapshot_interval) {
    const double seconds = static_cast<double>(snapshot_interval.count()) / 1e9;
    return engine::Duration(static_cast<std::int64_t>(std::llround(2.0 * seconds * 1e9)));
}

void configure_client(engine::App& app, engine::Duration tick_duration, engine::Duration snapshot_interval) {
    app.add_plugins(engine::net::ClientNetworkPlugins{tick_duration});
    // Inputs leave every frame and repeat the last five ticks; nothing is passed on to other clients.
    app.add_plugins(
        engine::net::InputPlugin{std::string(player_input_name), {engine::Duration(0), 5, false}});
    app.init_resource<ClientPlayerInput>();
    app.init_resource<JoinRejection>();
    app.insert_resource(RemoteExtrapolationConfig{tick_duration, max_extrapolation_time(snapshot_interval)});
    register_game_protocol(app);

    // Prediction and interpolation hand-off: replays play the recorded inputs, corrections are exposed at
    // the end of a rollback, extrapolation after interpolation.
    engine::net::add_rollback_input<zandrel_world_data::input::PlayerInput>(app.world());
    app.add_systems(engine::PreUpdate, engine::system<expose_position_corrections>().in_set(
                                           engine::net::RollbackSet::EndRollback));
    app.add_systems(engine::Update, engine::system<expose_remote_position_extrapolation>().after(
                                        engine::net::InterpolationSet::Interpolate));
    app.add_observer(enable_remote_position_extrapolation);
}

bool client_input_timeline_synced(engine::OptionRes<engine::net::InputTimelineSync> sync) {
    return sync && sync->synced;
}

}  // namespace zandrel_network

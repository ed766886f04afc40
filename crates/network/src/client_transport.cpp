// configure_client and the input-timeline run condition.
#include "zandrel_network/client_transport.hpp"

#include <cmath>

#include "engine/ecs/ecs.hpp"
#include "engine/net/input_sets.hpp"
#include "engine/net/replica_cleanup.hpp"
#include "engine/net/time_sync.hpp"
#include "zandrel_network/connection.hpp"
#include "zandrel_network/input_send.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/position_exposure.hpp"
#include "zandrel_network/protocol.hpp"

namespace zandrel_network {

engine::Duration max_extrapolation_time(engine::Duration snapshot_interval) {
    const double seconds = static_cast<double>(snapshot_interval.count()) / 1e9;
    return engine::Duration(static_cast<std::int64_t>(std::llround(2.0 * seconds * 1e9)));
}

void configure_client(engine::App& app, engine::Duration tick_duration, engine::Duration snapshot_interval) {
    app.add_plugins(engine::net::ClientNetworkPlugins{});
    app.add_plugins(engine::net::TimeSyncPlugin{tick_duration, snapshot_interval});
    engine::net::despawn_replicas_with_client(app);
    // Inputs leave every frame and repeat the last five ticks; nothing is passed on to other clients.
    app.add_plugins(engine::net::InputPlugin{std::string(player_input_name),
                                             {engine::Duration(0), input_redundancy, false}});
    app.init_resource<ClientPlayerInput>();
    app.init_resource<JoinRejection>();
    app.insert_resource(RemoteExtrapolationConfig{tick_duration, max_extrapolation_time(snapshot_interval)});
    register_game_protocol(app);

    // The input hand-off: written, then buffered, each tick; sent once per frame.
    engine::net::configure_input_sets(app);
    app.add_systems(engine::FixedPreUpdate, engine::system<write_client_player_input>().in_set(
                                                engine::net::InputSet::WriteClientInputs));
    app.add_systems(engine::FixedPreUpdate,
                    engine::system<buffer_player_input>().in_set(engine::net::InputSet::BufferClientInputs));
    app.add_systems(engine::PostUpdate, engine::system<send_player_input>());
    app.world().resource<engine::net::TimeSyncConfig>()->on_input_snap.push_back(&drop_player_input_history);

    // Prediction and interpolation hand-off: replays play the recorded inputs, corrections are exposed at
    // the end of a rollback, extrapolation after interpolation.
    engine::net::add_rollback_input<zandrel_world_data::input::PlayerInput>(app.world());
    app.world().resource<engine::net::TimeSyncConfig>()->on_input_snap.push_back(
        &engine::net::drop_prediction_history);
    app.add_systems(engine::PreUpdate, engine::system<expose_position_corrections>().in_set(
                                           engine::net::RollbackSet::EndRollback));
    app.add_systems(engine::Update, engine::system<expose_remote_position_extrapolation>().after(
                                        engine::net::InterpolationSet::Interpolate));

    // Connection and join: one unordered group each frame.
    app.add_systems(engine::Update, engine::group(engine::system<receive_join_rejection>(),
                                                  engine::system<detect_join_connection_timeout>(),
                                                  engine::system<cleanup_disconnected_clients>()));

    app.add_observer(&enable_controlled_input);
    app.add_observer(&enable_remote_position_extrapolation);
    app.add_observer(&send_join_when_connected);
    app.add_observer(&report_client_connected);
}

bool client_input_timeline_synced(engine::OptionRes<engine::net::InputTimelineSync> sync) {
    return sync && sync->synced;
}

}  // namespace zandrel_network

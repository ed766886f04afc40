// configure_client and the input-timeline run condition.
#include "zandrel_network/client_transport.hpp"

#include <cmath>

#include "zandrel_network/join.hpp"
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
}

bool client_input_timeline_synced(engine::OptionRes<engine::net::InputTimelineSync> sync) {
    return sync && sync->synced;
}

}  // namespace zandrel_network

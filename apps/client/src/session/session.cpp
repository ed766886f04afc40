// Installing the session: networking, the tick-rate fixed clock, the screen state and the session resource.
#include "zandrel_client/session/session.hpp"

#include "engine/ecs/ecs.hpp"
#include "engine/ecs/state.hpp"
#include "zandrel_network/client_transport.hpp"

namespace zandrel_client::session {

std::string_view screen_name(ClientScreen screen) {
    switch (screen) {
        case ClientScreen::CharacterSelection:
            return "CharacterSelection";
        case ClientScreen::InGame:
            return "InGame";
    }
    return "?";
}

void ClientSessionPlugin::build(engine::App& app) const {
    zandrel_network::configure_client(app, tick_duration, snapshot_interval);
    // The same step the rule resources were registered with; set again so the session stands alone too.
    app.world().resource_mut<engine::FixedTime>()->set_timestep(tick_duration);
    app.insert_state(ClientScreen::CharacterSelection);
    app.insert_resource(
        ClientSession{endpoint, std::nullopt, client_id, interpolation_ratio, false, network_profile});
}

}  // namespace zandrel_client::session

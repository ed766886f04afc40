// Installing the session: networking at the rules' tick, the screen state and the session resource.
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
    app.insert_state(ClientScreen::CharacterSelection);
    app.insert_resource(
        ClientSession{endpoint, std::nullopt, client_id, interpolation_ratio, false, network_profile});
}

}  // namespace zandrel_client::session

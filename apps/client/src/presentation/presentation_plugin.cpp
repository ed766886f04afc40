// What the presentation registers so far: the resources the input systems read and write, then the systems.
#include "zandrel_client/presentation/presentation_plugin.hpp"

#include "zandrel_client/input/input_plugin.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_network/client_transport.hpp"

namespace zandrel_client::presentation {

void ClientPresentationPlugin::build(engine::App& app) const {
    app.init_resource<input::ClientInputFocus>();
    app.init_resource<zandrel_network::ClientPlayerInput>();
    app.init_resource<subzandrel::ActiveView>();
    app.init_resource<subzandrel::ViewStep>();
    input::add_player_input_systems(app);
}

}  // namespace zandrel_client::presentation

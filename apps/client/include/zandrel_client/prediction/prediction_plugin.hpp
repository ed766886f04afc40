// The shared fixed tick in its predicting form, fed with the tick's input, so the client simulates its own
// character ahead of the server's confirmation. A rollback replays the same schedules.
#pragma once

#include "engine/ecs/app.hpp"
#include "zandrel_network/tick_input.hpp"

namespace zandrel_client::prediction {

using zandrel_network::PredictionSet;

// Added once, while the application is assembled, before the session plugin.
struct ClientPredictionPlugin {
    void build(engine::App& app) const;
};

}  // namespace zandrel_client::prediction

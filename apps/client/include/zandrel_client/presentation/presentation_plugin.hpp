// The client's presentation as far as it exists: the input focus, the player's input resource, the
// Overworld view state and the eight input systems. Screens, HUD and character visuals join it later.
#pragma once

#include "engine/ecs/app.hpp"

namespace zandrel_client::presentation {

struct ClientPresentationPlugin {
    void build(engine::App& app) const;
};

}  // namespace zandrel_client::presentation

// The one plugin through which the client's drawing side and its input systems enter the application:
// which resources exist and which systems run in which schedule, group, order and screen.
#pragma once

#include "engine/core/process.hpp"
#include "engine/ecs/app.hpp"
#include "zandrel_client/tessary/asset_library.hpp"

namespace zandrel_client::presentation {

struct ClientPresentationPlugin {
    tessary::CharacterAssetLibrary library;
    // Read for the multisampling.
    engine::EnvLookup env = engine::process_env;
    void build(engine::App& app) const;
};

}  // namespace zandrel_client::presentation

// The one plugin through which the client's drawing side and its input systems enter the application:
// which resources exist and which systems run in which schedule, group, order and screen.
#pragma once

#include "engine/ecs/app.hpp"
#include "zandrel_client/tessary/asset_library.hpp"

namespace zandrel_client::presentation {

struct ClientPresentationPlugin {
    tessary::CharacterAssetLibrary library;
    void build(engine::App& app) const;
};

}  // namespace zandrel_client::presentation

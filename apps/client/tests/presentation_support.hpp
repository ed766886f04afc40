// Shared pieces of the presentation's tests: the plugin in a headless application over the embedded
// catalog, frames of exact length and screen changes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/window.hpp"
#include "presentation_screens.hpp"
#include "subzandrel_support.hpp"
#include "zandrel_client/controller/fake_gamepads.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/presentation/camera_view.hpp"
#include "zandrel_client/presentation/presentation_plugin.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/session/session.hpp"

namespace presentation_test {

using subzandrel_test::kFrame;
using zandrel_client::session::ClientScreen;

// The plugin as the program adds it, without a network: window and renderer headless, the view 21 × 13.
inline std::unique_ptr<engine::App> presentation_app(zandrel_client::presentation::CameraView view = {21,
                                                                                                      13}) {
    auto app = std::make_unique<engine::App>();
    engine::WindowPlugin window;
    window.headless = true;
    window.primary.width = 1024;
    window.primary.height = 640;
    // EXPECT is used because the fatal ASSERT macros return without a value and so cannot stand in
    // a function that returns the application.
    EXPECT_TRUE(window.try_build(*app));
    app->add_plugins(engine::RenderPlugin{.headless = true});
    app->add_plugins(zandrel_client::projection::ProjectionDepthPresentationPlugin{});
    app->init_resource<engine::AssetStore<zandrel_client::ground::GroundMaterial>>();
    app->insert_resource(view);
    // A fake backend takes the place of real gamepads, so devices attached to the machine cannot
    // influence a test. The result is unwrapped at once, since there is no application to test
    // without it.
    app->insert_main_thread_resource(zandrel_client::controller::ControllerInput::create(
                                         std::make_shared<zandrel_client::controller::FakeGamepadBackend>())
                                         .value());
    // Every application starts on the selection screen. A test about the game runs a frame first
    // and then changes over with go_to.
    app->insert_state(ClientScreen::CharacterSelection);
    // Added last, after the window, renderer, material store, view, controller input and screen
    // state are in place.
    app->add_plugins(
        zandrel_client::presentation::ClientPresentationPlugin{subzandrel_test::embedded_library()});
    return app;
}

inline void go_to(engine::App& app, ClientScreen screen) {
    // Setting the next state is only a request; the frame that follows carries it out, so callers
    // find the new screen already entered.
    app.world().resource<engine::NextState<ClientScreen>>()->set(screen);
    app.update_by(kFrame);
}

using presentation_screens::LogCapture;

}  // namespace presentation_test

// A small app with the selection screen, the rejection banner and re-pick registered as the game registers
// them, over a hand-made or the embedded character library; keys pressed for one frame, logs captured.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/netcode_key.hpp"
#include "engine/net/socket.hpp"
#include "engine/render/render_plugin.hpp"
#include "sim_harness/embedded.hpp"
#include "tessary_fixtures.hpp"
#include "zandrel_client/presentation/banner.hpp"
#include "zandrel_client/presentation/selection.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/session/session.hpp"

namespace presentation_screens {

using namespace zandrel_client::presentation;
using zandrel_client::session::ClientScreen;
using zandrel_client::session::ClientSession;
using zandrel_client::tessary::CharacterAssetLibrary;

// The key must be one that from_text accepts, as the result is dereferenced unchecked.
inline CharacterId id(const char* key) { return *CharacterId::from_text(key); }

// A library of one-square characters with these keys.
inline CharacterAssetLibrary library_of(const std::vector<std::string>& keys) {
    CharacterAssetLibrary library;
    for (const std::string& key : keys)
        library.content.character_manifests.emplace(
            *CharacterId::from_text(key),
            tessary_fixtures::manifest(key, {tessary_fixtures::component("body", 0)}));
    return library;
}

// Every log record while alive.
struct LogCapture {
    std::vector<engine::log::Record> records;
    // The sink holds `this`, so a capture must stay where it was created for as long as it lives.
    LogCapture() {
        engine::log::set_sink([this](const engine::log::Record& r) { records.push_back(r); });
    }
    // Removes the sink and does not bring back an earlier one. A capture that ends inside another
    // one's lifetime ends the logging for both.
    ~LogCapture() { engine::log::set_sink(nullptr); }
    // Target and level must match exactly. The messages come in the order in which they were
    // logged.
    std::vector<std::string> lines(std::string_view target, engine::log::Level level) const {
        std::vector<std::string> out;
        for (const auto& r : records)
            if (r.target == target && r.level == level) out.push_back(r.message);
        return out;
    }
};

// Sockets on an in-memory network, each on the next port from `next_port`.
inline zandrel_network::SocketBinder memory_binder(const std::shared_ptr<engine::net::MemoryNetwork>& network,
                                                   const std::shared_ptr<std::uint16_t>& next_port) {
    // The binder shares ownership of the network and the counter, so it may outlive the code that
    // made it. Binders made from the same counter hand out different ports.
    return [network, next_port](const engine::net::SocketAddress& local)
               -> engine::Result<std::unique_ptr<engine::net::DatagramSocket>, std::string> {
        engine::net::SocketAddress address = local;
        // Replaces the port asked for and keeps the rest of the address. From 40000 the first
        // socket gets 40000 and the second 40001. The counter has already moved on when the bind
        // fails, so a port is not tried twice.
        address.port = (*next_port)++;
        auto socket = network->bind(address);
        if (!socket) return engine::Err(std::move(socket.error()));
        return std::unique_ptr<engine::net::DatagramSocket>(std::move(*socket));
    };
}

// The session, the library and the three screen parts registered in their screens as the game does; the
// app brings its own stores, keyboard and (for drawing) window, renderer and UI.
inline void add_screens(engine::App& app, CharacterAssetLibrary library, zandrel_network::SocketBinder bind) {
    sim_harness::set_embedded_clock(app);
    app.add_plugins(zandrel_client::session::ClientSessionPlugin{
        {"dev", engine::net::SocketAddress::v4(127, 0, 0, 1, 5000), engine::net::NetcodeKey({}), 0},
        7,
        engine::Duration{16'666'667},
        engine::Duration{33'333'333},
        1.0f,
        {}});
    app.insert_resource(std::move(library));
    app.insert_resource(zandrel_client::presentation::CameraView{});
    // Kept as a resource so that a test can exchange it later, as refuse_sockets does.
    app.insert_resource(ConnectionSocketBinder{std::move(bind)});

    // These conditions decide more than speed: show_join_rejection and repick_character both lead
    // back to the selection screen and so must run only in the game.
    const auto in_selection = engine::in_state(ClientScreen::CharacterSelection);
    const auto in_game = engine::in_state(ClientScreen::InGame);
    app.add_systems(engine::OnEnter(ClientScreen::CharacterSelection), engine::system<setup_selection>());
    app.add_systems(engine::OnExit(ClientScreen::CharacterSelection), engine::system<cleanup_selection>());
    app.add_systems(engine::OnEnter(ClientScreen::InGame), engine::system<clear_rejection_banner>());
    // An observer reacts to its trigger and not to a schedule, so it carries no screen condition,
    // unlike the systems around it.
    app.add_observer(activate_selection_button);
    // Chained so that the feedback shows a selection in the same frame in which the key made it.
    // The condition covers the pair.
    app.add_systems(engine::Update, engine::chain(engine::system<handle_selection_input>(),
                                                  engine::system<update_selection_feedback>())
                                        .run_if(in_selection));
    app.add_systems(engine::Update, engine::system<repick_character>().run_if(in_game));
    app.add_systems(engine::Update, engine::system<show_join_rejection>().run_if(in_game));
}

// An app without a window in which a test drives time, keys and sockets by hand. `network` and
// `next_port` have initialisers, so they exist before the constructor's body passes them on
// through memory_binder.
struct ScreensApp {
    engine::App app;
    std::shared_ptr<engine::net::MemoryNetwork> network = engine::net::MemoryNetwork::create({});
    std::shared_ptr<std::uint16_t> next_port = std::make_shared<std::uint16_t>(40000);

    explicit ScreensApp(CharacterAssetLibrary library) {
        app.add_plugins(engine::RenderPlugin{.headless = true});
        app.add_plugins(zandrel_client::projection::ProjectionDepthPresentationPlugin{});
        // Inserted by hand since no window delivers keys. `press` writes into this resource.
        app.insert_resource(engine::KeyboardInput{});
        add_screens(app, std::move(library), memory_binder());
    }

    // Shares the app's own network and port counter, so a connection opened by a test does not
    // collide with those the app opens itself.
    zandrel_network::SocketBinder memory_binder() {
        return presentation_screens::memory_binder(network, next_port);
    }
    // Replaces the binder with one that fails with this message. The text is captured by value
    // because the binder outlives the call.
    void refuse_sockets(const std::string& why) {
        app.insert_resource(ConnectionSocketBinder{[why](const engine::net::SocketAddress&) {
            return engine::Result<std::unique_ptr<engine::net::DatagramSocket>, std::string>(
                engine::Err(why));
        }});
    }

    engine::World& world() { return app.world(); }
    // The same step each time, so a test's outcome does not depend on how fast it runs.
    void frame() { app.update_by(engine::Duration{16'666'667}); }
    // One frame in which these keys went down; they are let go before the next.
    void press(std::initializer_list<engine::KeyCode> keys) {
        // All keys go down before the frame, so they arrive together in it. clear_just comes after
        // the releases so that their marks are wiped too and the next frame starts with a quiet
        // keyboard.
        auto* keyboard = world().resource<engine::KeyboardInput>();
        for (engine::KeyCode k : keys) keyboard->press(k);
        frame();
        for (engine::KeyCode k : keys) keyboard->release(k);
        keyboard->clear_just();
    }
    ClientSession& session() { return *world().resource<ClientSession>(); }
    ClientScreen screen() { return world().resource<engine::State<ClientScreen>>()->get(); }
    template <class... Filter>
    std::vector<engine::Entity> all() {
        // With several filters an entity must have all of them. The result is a copy, so the
        // caller may spawn or despawn while going through it.
        std::vector<engine::Entity> out;
        for (auto [e] : world().query<engine::Entity, engine::With<Filter>...>()) out.push_back(e);
        return out;
    }
};

}  // namespace presentation_screens

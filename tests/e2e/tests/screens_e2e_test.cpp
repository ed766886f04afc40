// The selection screen, the rejection banner and re-pick against the peer: a rejection that arrives just as
// the player gives its connection up is shown, and ends nothing of the game that follows.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/ecs/ecs.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/window/keys.hpp"
#include "game.hpp"
#include "sim_harness/embedded.hpp"
#include "zandrel_client/presentation/banner.hpp"
#include "zandrel_client/presentation/selection.hpp"
#include "zandrel_client/projection/projection_depth.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_client/tessary/asset_library.hpp"

namespace e2e {
namespace {

using engine::KeyCode;
using std::chrono::seconds;
using zandrel_client::session::ClientScreen;
namespace presentation = zandrel_client::presentation;

// A client with the session and the screens registered as the game registers them, over the embedded
// characters and the game's in-memory network.
Game::Client& add_screens_client(Game& game, std::uint64_t id) {
    Game::Client& c = game.add_app();
    c.id = id;
    engine::App& app = c.app;
    app.add_plugins(engine::RenderPlugin{.headless = true});
    app.add_plugins(zandrel_client::projection::ProjectionDepthPresentationPlugin{});
    app.insert_resource(engine::KeyboardInput{});
    sim_harness::set_embedded_clock(app);
    app.add_plugins(zandrel_client::session::ClientSessionPlugin{
        game.endpoint(zandrel_subzandrel::world_map::MAP_HASH), id, frame_time, 2 * frame_time, 1.0f, {}});
    app.insert_resource(
        zandrel_client::tessary::library_from_documents((*sim_harness::embedded_data())->documents).value());
    app.insert_resource(presentation::CameraView{});
    app.insert_resource(presentation::ConnectionSocketBinder{game.memory_binder()});
    app.insert_resource(game.clock());

    const auto in_selection = engine::in_state(ClientScreen::CharacterSelection);
    const auto in_game = engine::in_state(ClientScreen::InGame);
    app.add_systems(engine::OnEnter(ClientScreen::CharacterSelection),
                    engine::system<presentation::setup_selection>());
    app.add_systems(engine::OnExit(ClientScreen::CharacterSelection),
                    engine::system<presentation::cleanup_selection>());
    app.add_systems(engine::OnEnter(ClientScreen::InGame),
                    engine::system<presentation::clear_rejection_banner>());
    app.add_observer(presentation::activate_selection_button);
    app.add_systems(engine::Update, engine::chain(engine::system<presentation::handle_selection_input>(),
                                                  engine::system<presentation::update_selection_feedback>())
                                        .run_if(in_selection));
    app.add_systems(engine::Update, engine::system<presentation::repick_character>().run_if(in_game));
    app.add_systems(engine::Update, engine::system<presentation::show_join_rejection>().run_if(in_game));
    return c;
}

// Keys that go down in the next frame and are let go before the one after.
void press(Game& game, Game::Client& c, std::initializer_list<KeyCode> keys) {
    auto* keyboard = c.world().resource<engine::KeyboardInput>();
    for (KeyCode k : keys) keyboard->press(k);
    game.frame();
    for (KeyCode k : keys) keyboard->release(k);
    keyboard->clear_just();
}

ClientScreen screen(Game::Client& c) { return c.world().resource<engine::State<ClientScreen>>()->get(); }

TEST(Screens, ARejectionArrivingWithTheRepickDoesNotEndTheNextGame) {
    engine::log::Capture logs;
    Game game;
    Game::Client& c = add_screens_client(game, 61);
    game.frame();
    ASSERT_EQ(screen(c), ClientScreen::CharacterSelection);

    // The first join is answered with a rejection that the link holds back.
    game.peer().options().reject_with = {{zandrel_network::RejectReason::MapHash{0x1234}}};
    game.peer().hold_packets(test_peer::Direction::ToClient, true);
    press(game, c, {KeyCode::Digit1});
    press(game, c, {KeyCode::Enter});
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return game.peer().join_requests() == 1; }));
    ASSERT_EQ(screen(c), ClientScreen::InGame);

    // The answer leaves now and arrives in the frame in which the player gives the connection up.
    game.peer().hold_packets(test_peer::Direction::ToClient, false);
    game.frame();
    press(game, c, {KeyCode::KeyR});
    game.peer().options().reject_with.clear();
    game.run_for(seconds(1));
    ASSERT_EQ(screen(c), ClientScreen::CharacterSelection);
    const auto errors = [&] {
        std::vector<std::string> out;
        for (const auto& r : logs.records())
            if (r.target == "game_console" && r.level == engine::log::Level::Error) out.push_back(r.message);
        return out;
    };
    ASSERT_EQ(errors().size(), 1u) << "the rejection did not arrive";
    EXPECT_FALSE(c.world().resource<zandrel_network::JoinRejection>()->text) << "nothing is left over";

    press(game, c, {KeyCode::Digit1});
    press(game, c, {KeyCode::Enter});
    ASSERT_TRUE(game.run_until(seconds(5), [&] { return controlled(c).has_value(); }))
        << "the second join brought no character";
    game.run_for(seconds(3));

    EXPECT_EQ(screen(c), ClientScreen::InGame);
    EXPECT_TRUE(controlled(c).has_value());
    for ([[maybe_unused]] auto [e] : c.world().query<Entity, engine::With<presentation::RejectionBanner>>())
        ADD_FAILURE() << "a banner is shown";
    EXPECT_EQ(errors().size(), 1u) << errors().back();
    EXPECT_EQ(game.peer().join_requests(), 2);
}

}  // namespace
}  // namespace e2e

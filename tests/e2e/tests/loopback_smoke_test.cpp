// The peer program on real UDP: a client started the game's way over loopback connects, joins and
// receives its character. Only a time-out bounds it; how fast does not matter here.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "child_process.hpp"
#include "game.hpp"
#include "sim_harness/embedded.hpp"

namespace e2e {
namespace {

using std::chrono::seconds;

// A port nobody listens on right now; the peer takes it a moment later.
std::uint16_t free_port() {
    auto probe = engine::net::UdpSocket::bind(engine::net::SocketAddress::v4(127, 0, 0, 1, 0));
    return probe ? (*probe)->local_address().port : 0;
}

bool port_taken(std::uint16_t port) {
    return !engine::net::UdpSocket::bind(engine::net::SocketAddress::v4(127, 0, 0, 1, port));
}

TEST(LoopbackSmoke, AClientJoinsThePeerProgramOverUdp) {
    const std::string key_hex(64, 'd');
    const std::uint16_t port = free_port();
    ASSERT_NE(port, 0);
    const auto server = engine::net::SocketAddress::v4(127, 0, 0, 1, port);
    child_process::Child peer(ZANDREL_TEST_PEER_BINARY, {"--bots", "2"},
                              {"ZANDREL_BIND=" + server.to_string(), "ZANDREL_NETCODE_KEY=" + key_hex});
    ASSERT_GT(peer.pid(), 0);
    const auto deadline = std::chrono::steady_clock::now() + seconds(30);
    while (!port_taken(port) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(port_taken(port)) << "the peer did not listen";

    engine::App app;
    sim_harness::set_embedded_clock(app);
    zandrel_network::configure_client(app, frame_time, 2 * frame_time);
    app.world().insert_resource(engine::net::NetClock::system());
    const zandrel_network::ClientEndpoint endpoint{"smoke", server,
                                                   zandrel_network::key_from_hex("test", key_hex).value(),
                                                   zandrel_subzandrel::world_map::MAP_HASH};
    engine::Commands commands = app.world().commands();
    auto started = zandrel_network::connect_client(
        commands, 41, zandrel_world_data::identity::CharacterId::from_text("mage").value(), 1.0f,
        zandrel_network::NetworkSimulationProfile::Off, endpoint);
    app.world().flush();
    ASSERT_TRUE(started) << started.error();

    // The joiner and its two bots arrive; the joiner is this client's own.
    const auto count = [&]<class Filter>(Filter) {
        int n = 0;
        for ([[maybe_unused]] auto [e] : app.world().query<Entity, Filter>()) ++n;
        return n;
    };
    const auto joined = [&] {
        return count(engine::With<zandrel_world_data::identity::SelectedCharacter>{}) == 3 &&
               count(engine::With<engine::net::Controlled>{}) == 1;
    };
    while (!joined() && std::chrono::steady_clock::now() < deadline) {
        app.update_by(frame_time);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(joined()) << count(engine::With<zandrel_world_data::identity::SelectedCharacter>{})
                          << " characters replicated";

    kill(peer.pid(), SIGTERM);
    const auto ended = peer.finish(seconds(10));
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err.find("Error"), std::string::npos) << ended.err;
}

}  // namespace
}  // namespace e2e

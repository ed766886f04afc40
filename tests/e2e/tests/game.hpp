// A client app and the game-server peer on one in-memory network, stepped together on simulated time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/net/client.hpp"
#include "test_peer/test_peer.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_network/config.hpp"
#include "zandrel_network/connection.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/protocol.hpp"

namespace e2e {

using engine::Entity;
using engine::net::Instant;
using std::chrono::milliseconds;

inline constexpr engine::Duration frame_time{16'666'667};
inline constexpr std::uint64_t protocol_id = zandrel_network::default_protocol_id;
inline const engine::net::SocketAddress server_address = engine::net::SocketAddress::v4(127, 0, 0, 1, 5000);

class Game {
  public:
    explicit Game(engine::net::MemoryLinkSettings link = {milliseconds(10)},
                  test_peer::GameOptions options = {});

    // A client app of its own with one client entity, not yet connected.
    struct Client {
        engine::App app;
        Entity entity;
        std::uint64_t id = 0;
        engine::World& world() { return app.world(); }
    };
    // `tamper` may change the protocol before the connection copies it.
    Client& add_client(std::uint64_t id, const std::function<void(engine::net::NetProtocol&)>& tamper = {});
    // A client app that starts its connection the game's way, with connect_client for `character`.
    // Returns nothing when connect_client fails (the app is kept, for a look at what it left).
    Client* start_client(
        std::uint64_t id, std::string_view character,
        std::uint64_t map_hash = zandrel_subzandrel::world_map::MAP_HASH,
        const zandrel_network::SocketBinder& bind = {},
        zandrel_network::NetworkSimulationProfile profile = zandrel_network::NetworkSimulationProfile::Off);
    // An app of its own, stepped with the others, for a test to assemble; give it clock() last.
    Client& add_app();
    // The whole client program as it assembles itself, headless, stepped with the others: its sockets
    // on this network, its endpoint this peer, its clock the game's.
    engine::App& add_assembled(std::unique_ptr<engine::App> app);
    engine::net::NetClock clock() {
        return {[this] { return now_; }, [] { return 1'800'000'000ull; }};
    }
    zandrel_network::ClientEndpoint endpoint(std::uint64_t map_hash) const;
    // Binds on the in-memory network, a fresh port for each port 0.
    zandrel_network::SocketBinder memory_binder();
    Client& last_client() { return *clients_.back(); }
    void connect(Client& c);
    void disconnect(Client& c);
    // Sends the join request once the client's transport is open.
    void join(Client& c, const std::string& character,
              std::uint32_t version = zandrel_network::protocol_version,
              std::optional<std::uint64_t> map_hash = std::nullopt);

    // One frame of every client, then one of the peer.
    void frame();
    // Frames until done() or the limit; true when done() held.
    template <class Done>
    bool run_until(engine::Duration limit, Done done) {
        for (const Instant end = now_ + limit; now_ < end;) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    void run_for(engine::Duration d) {
        run_until(d, [] { return false; });
    }

    test_peer::TestPeer& peer() { return *peer_; }
    // The link's settings, which a test may change while the game runs.
    engine::net::MemoryLinkSettings& link() { return network_->settings(); }
    engine::World& server_world() { return peer_->sim().world(); }
    Instant now() const { return now_; }

  private:
    std::shared_ptr<engine::net::MemoryNetwork> network_;
    engine::net::NetcodeKey key_;
    std::unique_ptr<test_peer::TestPeer> peer_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<std::unique_ptr<engine::App>> assembled_;
    Instant now_{0};
    std::uint16_t next_port_ = 40000;
};

// The client entity that stands for a server entity on this client.
Entity local_of(Game::Client& c, Entity server);
// The entity this client controls, if replication has brought one.
std::optional<Entity> controlled(Game::Client& c);
// The client's own predicting tick on top of its networking, as the program assembles it.
void add_predicting_tick(engine::App& app);
// Every replicated value of a server entity as bytes, by function index (empty where absent), seen
// from `client_id` for the role.
std::vector<engine::Bytes> server_values(engine::World& world, Entity e, std::uint64_t client_id);
std::vector<engine::Bytes> client_values(engine::World& world, Entity e);
// Texts written under game_console, in order.
std::vector<std::string> console_lines(const engine::log::Capture& capture);

}  // namespace e2e

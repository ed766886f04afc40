// The two-sided fixture of the end-to-end tests.
#include "game.hpp"

#include <utility>
#include "engine/ecs/ecs.hpp"

#include "engine/net/random.hpp"
#include "sim_harness/embedded.hpp"
#include "zandrel_client/prediction/prediction_plugin.hpp"
#include "zandrel_client/presentation/selection.hpp"
#include "zandrel_client/session/session.hpp"
#include "zandrel_subworld04/arena_plugin.hpp"
#include "zandrel_world_data/respawn.hpp"

namespace e2e {

namespace {

// Each Game draws its own key once. The server config, hand-built clients and endpoint() all read
// the stored copy, because a second draw would give the two sides different keys.
engine::net::NetcodeKey random_key() {
    engine::net::netcode::Key bytes;
    engine::net::secure_random().fill(bytes);
    return engine::net::NetcodeKey(bytes);
}

}  // namespace

// The network and key are set up before the body runs, since the server config needs the key and
// the server's socket is bound on that network.
Game::Game(engine::net::MemoryLinkSettings link, test_peer::GameOptions options)
    : network_(engine::net::MemoryNetwork::create(link)), key_(random_key()) {
    test_peer::NetcodeServerConfig config(key_);
    config.protocol_id = protocol_id;
    peer_ =
        test_peer::TestPeer::create_game(config, network_->bind(server_address).value(), std::move(options));
}

// Builds the client entity directly with spawn_client, without the connect_client path that
// start_client takes. Nothing here triggers Connect; that is left to connect(). The returned
// reference survives later additions because the vector holds pointers, not the clients
// themselves.
Game::Client& Game::add_client(std::uint64_t id,
                               const std::function<void(engine::net::NetProtocol&)>& tamper) {
    auto c = std::make_unique<Client>();
    c->id = id;
    sim_harness::set_embedded_clock(c->app);
    zandrel_network::configure_client(c->app, frame_time, 2 * frame_time);
    // The clock reads now_ through this Game on every call, so the client's time moves only when
    // frame() advances it, and the Game must outlive the client. The fixed second value is the
    // same number frame() hands to the server.
    c->world().insert_resource(
        engine::net::NetClock{[this] { return now_; }, [] { return 1'800'000'000ull; }});
    // Runs after the protocol is registered and before the client entity exists, so a test can
    // make this client's protocol differ from the server's.
    if (tamper) tamper(*c->world().resource<engine::net::NetProtocol>());
    engine::net::NetcodeClientConfig config(key_);
    config.protocol_id = protocol_id;
    config.client_id = id;
    config.server = server_address;
    c->entity = engine::net::spawn_client(
        c->world(), config,
        network_->bind(engine::net::SocketAddress::v4(127, 0, 0, 1, next_port_++)).value());
    clients_.push_back(std::move(c));
    return *clients_.back();
}

// A bare client without clock, protocol, id or entity; the test fills in what it needs, and
// frame() steps it like the others.
Game::Client& Game::add_app() {
    clients_.push_back(std::make_unique<Client>());
    return *clients_.back();
}

// Takes over an app built elsewhere and swaps its clock, socket binder and endpoint for this
// Game's, before frame() first steps it here.
engine::App& Game::add_assembled(std::unique_ptr<engine::App> app) {
    engine::World& world = app->world();
    world.insert_resource(clock());
    world.insert_resource(zandrel_client::presentation::ConnectionSocketBinder{memory_binder()});
    world.resource_mut<zandrel_client::session::ClientSession>()->endpoint =
        endpoint(zandrel_subzandrel::world_map::MAP_HASH);
    assembled_.push_back(std::move(app));
    return *assembled_.back();
}

zandrel_network::ClientEndpoint Game::endpoint(std::uint64_t map_hash) const {
    return zandrel_network::ClientEndpoint{"dev", server_address, key_, map_hash};
}

zandrel_network::SocketBinder Game::memory_binder() {
    return [this](const engine::net::SocketAddress& local)
               -> engine::Result<std::unique_ptr<engine::net::DatagramSocket>, std::string> {
        engine::net::SocketAddress address = local;
        // Port 0 asks for any free port and gets the next number from the counter add_client also
        // uses, so the two do not collide. An explicit port is kept and leaves the counter alone.
        if (address.port == 0) address.port = next_port_++;
        auto socket = network_->bind(address);
        if (!socket) return engine::Err(std::move(socket.error()));
        return std::unique_ptr<engine::net::DatagramSocket>(std::move(*socket));
    };
}

// Connects through the game's own connect_client. An empty bind falls back to the in-memory
// network; passing another one lets a test make binding fail.
Game::Client* Game::start_client(std::uint64_t id, std::string_view character, std::uint64_t map_hash,
                                 const zandrel_network::SocketBinder& bind,
                                 zandrel_network::NetworkSimulationProfile profile) {
    auto c = std::make_unique<Client>();
    c->id = id;
    sim_harness::set_embedded_clock(c->app);
    zandrel_network::configure_client(c->app, frame_time, 2 * frame_time);
    c->world().insert_resource(
        engine::net::NetClock{[this] { return now_; }, [] { return 1'800'000'000ull; }});
    engine::Commands commands = c->world().commands();
    auto started = zandrel_network::connect_client(
        commands, id, zandrel_world_data::identity::CharacterId::from_text(character).value(), 1.0f, profile,
        endpoint(map_hash), bind ? bind : memory_binder());
    c->world().flush();
    if (started) c->entity = *started;
    // The client is kept even if the start failed, so frame() still steps its app; the caller
    // learns of the failure only through the null pointer.
    clients_.push_back(std::move(c));
    return started ? clients_.back().get() : nullptr;
}

void Game::connect(Client& c) {
    c.world().trigger_for(engine::net::Connect{}, c.entity);
    c.world().flush();
}

void Game::disconnect(Client& c) {
    c.world().trigger_for(engine::net::Disconnect{}, c.entity);
    c.world().flush();
}

// Steps frames until the client is connected and has its channels, then queues the request; later
// frames must carry it. A failed ASSERT leaves only this function, so the calling test carries on
// unless it checks for fatal failures.
void Game::join(Client& c, const std::string& character, std::uint32_t version,
                std::optional<std::uint64_t> map_hash) {
    ASSERT_TRUE(run_until(std::chrono::seconds(5), [&] {
        const auto* channels = c.world().get<engine::net::TransportChannels>(c.entity);
        return c.world().has<engine::net::Connected>(c.entity) && channels;
    })) << "the client did not connect";
    auto sender = c.world().get_mut<engine::net::MessageSender<zandrel_network::JoinRequest>>(c.entity);
    ASSERT_TRUE(sender);
    sender->send<zandrel_network::JoinChannel>(
        {version, map_hash.value_or(zandrel_subzandrel::world_map::MAP_HASH), "dev",
         zandrel_world_data::identity::CharacterId::from_text(character).value()});
}

// Clients and server both run at the same now_, and time advances only once all have stepped.
// Moving the increment between them would put the server one frame ahead of its clients.
void Game::frame() {
    for (auto& c : clients_) c->app.update_by(frame_time);
    for (auto& app : assembled_) app->update_by(frame_time);
    peer_->update(now_, 1'800'000'000, 0);
    now_ += frame_time;
}

Entity local_of(Game::Client& c, Entity server) {
    const auto* r = c.world().get<engine::net::ReplicationReceiver>(c.entity);
    return r ? r->entities.find(server) : Entity::null();
}

// Returns the first match; further controlled entities would go unnoticed.
std::optional<Entity> controlled(Game::Client& c) {
    for (auto [e] : c.world().query<Entity, engine::With<engine::net::Controlled>>()) return e;
    return std::nullopt;
}

void add_predicting_tick(engine::App& app) {
    namespace wd = zandrel_world_data;
    zandrel_subzandrel::add_game_rules(app, (*sim_harness::embedded_data())->rules);
    app.insert_resource(wd::respawn::SpawnLayout{{wd::movement::WorldPosition{0.0f, 0.0f}}});
    app.add_plugins(zandrel_subworld04::ArenaPlugin{});
    app.add_plugins(zandrel_client::prediction::ClientPredictionPlugin{});
}

// One slot per replication function, in registration order, so the result compares index by index
// with client_values. A component the entity lacks leaves its slot empty.
std::vector<engine::Bytes> server_values(engine::World& world, Entity e, std::uint64_t client_id) {
    const auto& functions = world.resource<engine::net::NetProtocol>()->replication;
    std::vector<engine::Bytes> out(functions.size());
    // Slot 0 holds not the owner's own encoding but the role byte computed for this client, so the
    // same entity can give different bytes for two client ids. The loop below therefore starts at
    // 1.
    if (const auto* owner = world.get<zandrel_world_data::identity::PlayerOwner>(e))
        out[0].push_back(test_peer::role_for(owner->value, client_id));
    for (std::size_t f = 1; f < functions.size(); ++f)
        if (const void* v = functions[f].fns->get(world, e)) functions[f].fns->encode(v, out[f]);
    return out;
}

// Unlike server_values, slot 0 is encoded like the rest, since the client's world already holds
// what was sent to it.
std::vector<engine::Bytes> client_values(engine::World& world, Entity e) {
    const auto& functions = world.resource<engine::net::NetProtocol>()->replication;
    std::vector<engine::Bytes> out(functions.size());
    for (std::size_t f = 0; f < functions.size(); ++f)
        if (const void* v = functions[f].fns->get(world, e)) functions[f].fns->encode(v, out[f]);
    return out;
}

std::vector<std::string> console_lines(const engine::log::Capture& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records())
        if (r.target == "game_console") out.push_back(r.message);
    return out;
}

}  // namespace e2e

// The client's connection and join: starting a connection, the join request once it stands, rejections,
// the connection time-out, and giving up client entities.
#include "zandrel_network/connection.hpp"

#include <algorithm>
#include <array>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/conditioner.hpp"
#include "engine/net/connection.hpp"
#include "zandrel_network/protocol.hpp"

namespace zandrel_network {

namespace net = engine::net;
using engine::Entity;
using engine::World;

namespace {

// A join is tracked as components on one client entity. connect_client binds a socket and queues
// the commands that fill the entity and start the connection; when it stands, the observer turns
// PendingJoin into a sent JoinRequest. Until then, a timer runs while the entity is Disconnected.
// disconnect_client and the time-out both mark the entity ClientLeaving, and the cleanup despawns
// it once it is Disconnected too. Rejections and the time-out report through the shared
// JoinRejection resource.
constexpr std::string_view console = "game_console";

}  // namespace

// Hands the socket out as the general DatagramSocket, the form in which connect_client can wrap it
// in a ConditionedSocket.
engine::Result<std::unique_ptr<net::DatagramSocket>, std::string> bind_udp(const net::SocketAddress& local) {
    auto socket = net::UdpSocket::bind(local);
    if (!socket) return engine::Err(std::move(socket.error()));
    return std::unique_ptr<net::DatagramSocket>(std::move(*socket));
}

net::SocketAddress local_address_for(const net::SocketAddress& server) {
    if (server.is_v4()) {
        if (server.ip[0] == 127) return net::SocketAddress::v4(127, 0, 0, 1, 0);
        return net::SocketAddress::v4(0, 0, 0, 0, 0);
    }
    std::array<std::uint8_t, 16> loopback{};
    loopback[15] = 1;
    if (server.ip == loopback) return net::SocketAddress::v6(loopback, 0);
    return net::SocketAddress::v6({}, 0);
}

net::PredictionSettings connection_prediction_settings() { return net::PredictionSettings{}; }

net::InterpolationSettings connection_interpolation_settings(float interpolation_ratio) {
    net::InterpolationSettings settings;
    settings.send_interval_ratio = interpolation_ratio;
    return settings;
}

engine::Result<Entity, std::string> connect_client(engine::Commands& commands, std::uint64_t client_id,
                                                   zandrel_world_data::identity::CharacterId character,
                                                   float interpolation_ratio,
                                                   NetworkSimulationProfile profile,
                                                   const ClientEndpoint& endpoint, const SocketBinder& bind) {
    commands.insert_resource(connection_prediction_settings());
    commands.insert_resource(connection_interpolation_settings(interpolation_ratio));

    // Binding comes before the spawn, so a failed bind returns its error without leaving a client
    // entity behind. The two settings resources above have been handed to the commands by then.
    auto socket = bind(local_address_for(endpoint.server));
    if (!socket) return engine::Err(std::move(socket.error()));
    std::unique_ptr<net::DatagramSocket> link = std::move(*socket);
    if (auto conditioner = receive_conditioner(profile))
        link = std::make_unique<net::ConditionedSocket>(std::move(link), std::move(*conditioner));

    // What the join request needs later is parked here, because the request can go out only after
    // the connection stands.
    PendingJoin pending{std::move(character), endpoint.build_id, endpoint.map_hash};
    net::NetcodeClientConfig config(endpoint.netcode_key);
    config.protocol_id = default_protocol_id;
    config.client_id = client_id;
    config.server = endpoint.server;
    config.packet_interval = std::chrono::milliseconds(100);
    config.timeout_seconds = 3;
    config.token_expiry_seconds = 30;
    config.disconnect_packets = 10;

    const Entity e = commands.spawn().id();
    // Commands are copied around as functions, so the socket travels in a shared holder.
    auto held = std::make_shared<std::unique_ptr<net::DatagramSocket>>(std::move(link));
    // Building the connection needs the protocol registry from the world, so it waits for the
    // command to run. The entity may be gone by then, hence the check. Connect is triggered after
    // this push, so that the connection is in place when it is handled.
    commands.push([e, config, held, pending = std::move(pending)](World& world) {
        if (!world.alive(e)) return;
        // This empties the shared holder, so the command can build a connection only once, however
        // many copies of it exist.
        auto connection = std::make_shared<net::ClientConnection>(
            config, std::move(*held), world.resource<net::NetProtocol>()->registry);
        world.insert(e, net::NetConnection{std::move(connection), 0});
        world.insert(e, net::Disconnected{});
        world.insert(e, net::ReplicationReceiver{});
        world.insert(e, pending);
        world.insert(e, JoinConnectionTimeout{});
        world.insert(e, net::NetClient{});
    });
    commands.trigger_for(net::Connect{}, e);
    engine::log::info(console, "Client erfolgreich gestartet");
    return e;
}

// The NetClient check runs with the command, not at the call, so a client that has gone in between
// is left alone. The entity is not despawned here: ClientLeaving leaves that to
// cleanup_disconnected_clients.
void disconnect_client(engine::Commands& commands, Entity client) {
    commands.push([client](World& world) {
        if (!world.has<net::NetClient>(client)) return;
        world.trigger_for(net::Disconnect{}, client);
        world.insert(client, ClientLeaving{});
    });
}

// An entity without PendingJoin, NetClient or a sender for JoinRequest is passed over silently.
// The request copies its fields before PendingJoin is removed, since the pointer refers to that
// component.
void send_join_when_connected(engine::Observed<net::ConnectionEstablished> event, World& world) {
    const Entity e = event.target();
    const PendingJoin* pending = world.get<PendingJoin>(e);
    if (pending == nullptr || !world.has<net::NetClient>(e) || !world.has<net::MessageSender<JoinRequest>>(e))
        return;
    JoinRequest request{protocol_version, pending->map_hash, pending->build_id, pending->character_id};
    world.get_mut<net::MessageSender<JoinRequest>>(e)->send<JoinChannel>(std::move(request));
    // Without PendingJoin, a repeated event for this entity sends no second request, and the
    // time-out query no longer matches it.
    world.remove<PendingJoin>(e);
    world.remove<JoinConnectionTimeout>(e);
}

void report_client_connected(engine::Observed<net::ConnectionEstablished> event,
                             engine::Query<Entity, engine::With<net::NetClient>> clients) {
    if (clients.get(event.target())) engine::log::info(console, "Client erfolgreich eingeloggt");
}

void receive_join_rejection(
    engine::Query<engine::Mut<net::MessageReceiver<JoinRejected>>, engine::With<net::NetClient>> receivers,
    engine::ResMut<JoinRejection> rejection) {
    for (auto [receiver] : receivers) {
        if (receiver.get().messages.empty()) continue;
        // Taking the messages empties the receiver, so each rejection is handled once. With
        // several waiting, the text of the last one stays.
        for (const JoinRejected& message : receiver->take())
            rejection->text = rejection_text(message.reason, protocol_version);
    }
}

// The timer advances only while the client still has PendingJoin and is Disconnected.
void detect_join_connection_timeout(
    engine::Res<engine::Time> time, engine::ResMut<JoinRejection> rejection, engine::Commands commands,
    engine::Query<Entity, engine::Mut<JoinConnectionTimeout>, engine::With<PendingJoin>,
                  engine::With<net::NetClient>, engine::With<net::Disconnected>>
        waiting) {
    for (auto [e, timer] : waiting) {
        timer->tick(time->delta());
        if (!timer.get().finished) continue;
        rejection->text = std::string(join_timeout_text);
        commands.trigger_for(net::Disconnect{}, e);
        commands.insert(e, ClientLeaving{});
        // Dropping PendingJoin takes the entity out of this query, so the time-out is reported
        // once, and a connection that still comes up late sends no join request.
        commands.remove<PendingJoin>(e);
    }
}

// Both markers are needed. A fresh client starts out Disconnected as well, so that marker alone
// would despawn it before it could connect, and ClientLeaving alone would despawn it before the
// disconnect is through.
void cleanup_disconnected_clients(
    engine::Commands commands,
    engine::Query<Entity, engine::With<ClientLeaving>, engine::With<net::Disconnected>> leaving) {
    for (auto [e] : leaving) commands.despawn(e);
}

}  // namespace zandrel_network

// Connecting to the game server and joining it, and leaving again: the client entity with its pending
// join, the join request once the connection stands, rejections and the connection time-out for the
// player, and giving the entity up once it is disconnected.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "engine/net/client.hpp"
#include "engine/net/session_settings.hpp"
#include "engine/net/socket.hpp"
#include "zandrel_network/client_transport.hpp"
#include "zandrel_network/config.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/profile.hpp"
#include "zandrel_world_data/identity.hpp"

namespace zandrel_network {

// On the client entity from connect_client until the join request leaves or the join times out.
struct PendingJoin {
    zandrel_world_data::identity::CharacterId character_id;
    std::string build_id;
    std::uint64_t map_hash = 0;
    friend bool operator==(const PendingJoin&, const PendingJoin&) = default;
};

// A one-shot timer that only counts while the join is pending and the connection is down; what it has
// counted is never reset.
struct JoinConnectionTimeout {
    engine::Duration elapsed{0};
    engine::Duration duration = std::chrono::seconds(8);
    bool finished = false;

    void tick(engine::Duration delta) {
        if (finished || delta.count() <= 0) return;
        elapsed = duration - elapsed > delta ? elapsed + delta : duration;
        finished = elapsed >= duration;
    }
};

// The client entity is being given up: despawned once its connection is down.
struct ClientLeaving {};

inline constexpr std::string_view join_timeout_text =
    "Verbindung zum Server fehlgeschlagen oder Join-Anfrage abgelaufen.";

// Opens the client's UDP socket on a local address; tests bind on the in-memory network instead.
using SocketBinder = std::function<engine::Result<std::unique_ptr<engine::net::DatagramSocket>, std::string>(
    const engine::net::SocketAddress& local)>;
engine::Result<std::unique_ptr<engine::net::DatagramSocket>, std::string> bind_udp(
    const engine::net::SocketAddress& local);

// 127.0.0.1:0 for a server in 127/8, [::1]:0 for exactly ::1, else the family's unspecified address, port 0.
engine::net::SocketAddress local_address_for(const engine::net::SocketAddress& server);

// Rollback only on a difference, 20 ticks at most; the drawn position eases by half every 0.2 s for 0.5 s.
engine::net::PredictionSettings connection_prediction_settings();
// At least 5 ms behind, `interpolation_ratio` snapshot intervals; the timelines' sync values.
engine::net::InterpolationSettings connection_interpolation_settings(float interpolation_ratio);

// Starts a connection: queues the prediction and interpolation settings, then the client entity with its
// secure connection, link and pending join, and asks to connect. Returns the entity, or the error of
// opening the connection (nothing spawned or logged; the settings stay queued). Effects are deferred.
engine::Result<engine::Entity, std::string> connect_client(
    engine::Commands& commands, std::uint64_t client_id, zandrel_world_data::identity::CharacterId character,
    float interpolation_ratio, NetworkSimulationProfile profile, const ClientEndpoint& endpoint,
    const SocketBinder& bind = bind_udp);

// Asks for the disconnection and marks the entity leaving; an entity that is no client is left alone.
void disconnect_client(engine::Commands& commands, engine::Entity client);

// Observers of an established connection.
void send_join_when_connected(engine::Observed<engine::net::ConnectionEstablished> event,
                              engine::World& world);
void report_client_connected(engine::Observed<engine::net::ConnectionEstablished> event,
                             engine::Query<engine::Entity, engine::With<engine::net::NetClient>> clients);

// Per-frame systems, one unordered group.
void receive_join_rejection(engine::Query<engine::Mut<engine::net::MessageReceiver<JoinRejected>>,
                                          engine::With<engine::net::NetClient>>
                                receivers,
                            engine::ResMut<JoinRejection> rejection);
void detect_join_connection_timeout(
    engine::Res<engine::Time> time, engine::ResMut<JoinRejection> rejection, engine::Commands commands,
    engine::Query<engine::Entity, engine::Mut<JoinConnectionTimeout>, engine::With<PendingJoin>,
                  engine::With<engine::net::NetClient>, engine::With<engine::net::Disconnected>>
        waiting);
void cleanup_disconnected_clients(
    engine::Commands commands,
    engine::Query<engine::Entity, engine::With<ClientLeaving>, engine::With<engine::net::Disconnected>>
        leaving);

}  // namespace zandrel_network

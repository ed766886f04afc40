// The client plugins: connection states and events, typed messages through the transport, replication
// receive and acknowledgements, all driven by the injected clocks.
#include "engine/net/client.hpp"

#include <algorithm>
#include <chrono>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/interpolation.hpp"
#include "engine/net/prediction.hpp"

namespace engine::net {
namespace {

// Drives each entity that has a NetConnection through the frame. In PreUpdate the connection is
// updated, then typed messages are delivered, then replication is applied; in Last the queued
// messages go to the transport and the connection is flushed. Connect and Disconnect observers
// start and end connections, and marker components mirror the connection's status for the rest of
// the world. The systems read the NetClock and NetProtocol resources without checking for them, so
// ClientNetworkPlugins has to be built before they run and before spawn_client is called.
constexpr std::string_view target = "net";

std::uint32_t layer_tick(const World& world) {
    const auto* fixed = world.resource<FixedTime>();
    // Without a FixedTime resource the tick is 0. The cast keeps the low 32 bits of the count.
    return fixed ? static_cast<std::uint32_t>(fixed->tick_count()) : 0;
}

template <class... Q>
std::vector<Entity> entities_with(World& world) {
    // The entities are collected first because the callers insert and remove components while they
    // loop, which would otherwise change the world under a running query.
    std::vector<Entity> out;
    for (auto [e] : world.query<Entity, With<Q>...>()) out.push_back(e);
    return out;
}

void set_state(World& world, Entity e, ConnectionStatus status) {
    // All three markers go before one is inserted, so an entity never carries two. state_of relies
    // on this.
    world.remove<Connecting>(e);
    world.remove<Connected>(e);
    world.remove<Disconnected>(e);
    switch (status) {
        case ConnectionStatus::Connecting:
            world.insert(e, Connecting{});
            break;
        case ConnectionStatus::Connected:
            world.insert(e, Connected{});
            break;
        case ConnectionStatus::Disconnected:
            world.insert(e, Disconnected{});
            break;
    }
}

ConnectionStatus state_of(const World& world, Entity e) {
    if (world.has<Connected>(e)) return ConnectionStatus::Connected;
    if (world.has<Connecting>(e)) return ConnectionStatus::Connecting;
    // An entity with no marker at all also reads as disconnected.
    return ConnectionStatus::Disconnected;
}

// Receives, follows the secure connection's state, and announces new transports and establishment.
void update_client_connections(World& world) {
    const NetClock* clock = world.resource<NetClock>();
    const std::uint32_t tick = layer_tick(world);
    for (const Entity e : entities_with<NetConnection>(world)) {
        const NetConnection* c = world.get<NetConnection>(e);
        ClientConnection& connection = *c->connection;
        connection.update(clock->now(), tick);
        // The markers still hold the state last announced, so comparing them with the fresh status
        // shows a change exactly once.
        const ConnectionStatus before = state_of(world, e);
        const ConnectionStatus now = connection.status();
        if (now != before) set_state(world, e, now);
        // transport_seen starts at 0 in spawn_client and is set to the current generation before
        // the trigger, so a transport is announced once and a later one with a new generation is
        // announced again.
        if (connection.transport() && connection.transport_generation() != c->transport_seen) {
            world.get_mut<NetConnection>(e)->transport_seen = connection.transport_generation();
            // Both components go in before TransportObtained is triggered, so its observers can
            // find them on the entity.
            world.insert(e, TransportChannels{});
            world.insert(e, ReplicationReceiver{});
            world.trigger_for(TransportObtained{}, e);
            world.flush();
        }
        // If the transport and the connected state appear in the same frame, TransportObtained is
        // triggered first and ConnectionEstablished after a flush. Staying connected does not
        // trigger it again.
        if (now == ConnectionStatus::Connected && before != ConnectionStatus::Connected) {
            world.trigger_for(ConnectionEstablished{}, e);
            world.flush();
        }
    }
}

void receive_client_messages(World& world) {
    for (const Entity e : entities_with<NetConnection, TransportChannels>(world)) {
        ClientConnection& connection = *world.get<NetConnection>(e)->connection;
        // The list is copied because deliver gets the whole world and could change
        // TransportChannels during the loop. Channels not listed here are not read.
        const std::vector<std::uint16_t> channels = world.get<TransportChannels>(e)->receive;
        for (const std::uint16_t channel : channels) {
            while (auto message = connection.receive(channel)) {
                const auto* protocol = world.resource<NetProtocol>();
                // The kind number comes with the message, so it is checked against the table
                // before it is used as an index.
                const MessageKind* kind =
                    message->kind < protocol->messages.size() ? &protocol->messages[message->kind] : nullptr;
                // An unknown kind, or one with no deliver function, is dropped without a log line;
                // only a failed decode is logged.
                if (!kind || !kind->deliver) continue;
                const auto deliver = kind->deliver;
                if (!deliver(world, e, message->record))
                    engine::log::warn(target, "undecodable {} dropped", kind->type_name);
            }
        }
    }
}

void receive_replication(World& world) {
    const auto* protocol = world.resource<NetProtocol>();
    const auto update = protocol->registry.channel(names::update_channel);
    const auto mutate = protocol->registry.channel(names::mutate_channel);
    const auto ack = protocol->registry.channel(names::ack_channel);
    // All three channels must be registered, or replication does nothing.
    if (!update || !mutate || !ack) return;
    for (const Entity e : entities_with<NetConnection, ReplicationReceiver>(world)) {
        Transport* transport = world.get<NetConnection>(e)->connection->transport();
        if (!transport) continue;
        // Applying inserts and spawns, so the receiver is worked on outside the world meanwhile.
        ReplicationReceiver receiver = std::move(*world.get_mut<ReplicationReceiver>(e));
        receive_updates(receiver, [&] { return transport->receive(*update); });
        while (auto bytes = transport->receive(*mutate)) buffer_mutate(receiver, *bytes);
        // Acknowledgements gathered so far go out as one message, and none is sent when there are
        // none. Clearing the list keeps them from being sent again next frame.
        if (!receiver.acks.empty()) {
            transport->send(*ack, encode_ack(receiver.acks));
            receiver.acks.clear();
        }
        apply_replication(world, receiver, world.resource<NetProtocol>()->replication);
        summarise_malformed(receiver, world.resource<NetClock>()->now());
        // Applying replication may have despawned this entity; the receiver is then simply
        // dropped.
        if (world.alive(e)) *world.get_mut<ReplicationReceiver>(e) = std::move(receiver);
    }
}

void send_client_messages(World& world) {
    const std::size_t kinds = world.resource<NetProtocol>()->messages.size();
    for (const Entity e : entities_with<NetConnection>(world)) {
        for (std::size_t k = 0; k < kinds; ++k) {
            // The function is looked up again on each turn and copied out, so no pointer into the
            // protocol is held while flush works on the world. Kinds without a flush function are
            // skipped.
            const auto flush = world.resource<NetProtocol>()->messages[k].flush;
            if (flush) flush(world, e);
        }
    }
}

void flush_client_connections(World& world) {
    const NetClock* clock = world.resource<NetClock>();
    const std::uint32_t tick = layer_tick(world);
    // Runs after send_client_messages in the chain, so messages queued this frame can leave in the
    // same frame.
    for (const Entity e : entities_with<NetConnection>(world))
        world.get<NetConnection>(e)->connection->flush(clock->now(), tick);
}

// The role decides this client's markers; the value stays on the entity for reference.
void write_role(World& world, Entity entity, const ErasedValue& value, std::uint32_t) {
    const auto* role = value.get<ReplicationRole>();
    // Nothing is written when the value is not a role or the entity is gone.
    if (!role || !world.alive(entity)) return;
    world.insert(entity, *role);
    // The controlled role gives Controlled and Predicted; any other role gives Interpolated.
    if (role->value == role_controlled) {
        world.insert(entity, Controlled{});
        world.insert(entity, Predicted{});
    } else {
        world.insert(entity, Interpolated{});
    }
}

void encode_role(const ReplicationRole& role, Bytes& out) { out.push_back(role.value); }

Result<ReplicationRole, std::string> decode_role(ByteSpan bytes, std::size_t& offset) {
    if (offset >= bytes.size()) return Err(std::string("the input ended early"));
    const std::uint8_t v = bytes[offset];
    // Roles are taken to be numbered up to role_interpolated, so a new role above it needs this
    // check changed. On an error offset stays where it was.
    if (v > role_interpolated) return Err(fmt::format("invalid role {}", v));
    ++offset;
    return ReplicationRole{v};
}

}  // namespace

// The first clock is monotonic, so setting the system time does not disturb intervals measured
// with it. The second gives Unix seconds, which are passed along on connect.
NetClock NetClock::system() {
    return {
        [] {
            return std::chrono::duration_cast<Instant>(std::chrono::steady_clock::now().time_since_epoch());
        },
        [] {
            return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count());
        }};
}

// A linear search that returns the first match, or nullopt for a type that has no channel.
std::optional<std::uint16_t> NetProtocol::channel_of(std::size_t channel_type) const {
    for (const auto& [type, id] : channel_types)
        if (type == channel_type) return id;
    return std::nullopt;
}

bool TransportChannels::sends(std::uint16_t channel) const {
    return std::find(send.begin(), send.end(), channel) != send.end();
}
bool TransportChannels::receives(std::uint16_t channel) const {
    return std::find(receive.begin(), receive.end(), channel) != receive.end();
}

void set_predicted(World& world, std::uint16_t function) {
    // function must be a valid index into replication, as it is not checked.
    ReplicationFunction& f = world.resource<NetProtocol>()->replication[function];
    f.predicted = true;
    route_confirmed_values(f, function);
}

void route_confirmed_values(ReplicationFunction& f, std::uint16_t function) {
    // The lambda captures the index and not f, so it stays valid if the replication table moves
    // its entries.
    f.write = [function](World& w, Entity e, const ErasedValue& value, std::uint32_t tick) {
        write_confirmed(w, function, e, value, tick);
    };
    f.routes_confirmed = true;
}

void enable_visual_correction(World& world, std::uint16_t function) {
    world.resource<NetProtocol>()->replication[function].visual_correction = true;
}

void init_net_protocol(World& world) {
    // A second call returns here, so the layer's channels and the role are registered once.
    if (world.has_resource<NetProtocol>()) return;
    world.init_resource<NetProtocol>();
    register_layer_protocol(world.resource<NetProtocol>()->registry);
    const std::uint16_t role = add_replicated<ReplicationRole>(
        world, std::string(names::replication_role), ReplicationMode::Once, &encode_role, &decode_role);
    // The write function that came with registration is replaced, because a role must also set the
    // marker components.
    world.resource<NetProtocol>()->replication[role].write = &write_role;
}

void ClientNetworkPlugins::build(App& app) const {
    World& world = app.world();
    // A clock inserted before the plugin is built is kept, which lets a caller supply its own
    // time.
    if (!world.has_resource<NetClock>()) world.insert_resource(NetClock::system());
    init_net_protocol(world);

    app.add_observer([](Observed<Connect> t, World& w) {
        const auto* c = w.get<NetConnection>(t.target());
        if (!c) return;
        const NetClock* clock = w.resource<NetClock>();
        c->connection->connect(clock->now(), clock->unix_seconds());
        // The marker is set at once, so systems see Connecting before the next connection update.
        // That update then reports only a further change.
        set_state(w, t.target(), ConnectionStatus::Connecting);
    });
    app.add_observer([](Observed<Disconnect> t, World& w) {
        const auto* c = w.get<NetConnection>(t.target());
        if (!c) return;
        c->connection->disconnect(w.resource<NetClock>()->now());
        // As the marker already says Disconnected, the next update finds nothing to change if the
        // connection agrees.
        set_state(w, t.target(), ConnectionStatus::Disconnected);
    });
    // The order matters: the update comes first and may add the TransportChannels and
    // ReplicationReceiver that the two systems after it look for.
    app.add_systems(PreUpdate, chain(system(&update_client_connections).named("update_client_connections"),
                                     system(&receive_client_messages).named("receive_client_messages"),
                                     system(&receive_replication).named("receive_replication")));
    app.add_systems(Last, chain(system(&send_client_messages).named("send_client_messages"),
                                system(&flush_client_connections).named("flush_client_connections")));
    // After receive, so that the rollback check sees the frame's confirmations.
    app.add_plugins(PredictionPlugin{}, InterpolationPlugin{});
}

void InputPlugin::build(App& app) const {
    // NetProtocol must already exist here, so build ClientNetworkPlugins, or call
    // init_net_protocol, before this plugin.
    register_input_protocol(app.world().resource<NetProtocol>()->registry, input_type_name);
    app.insert_resource(settings);
    app.init_resource<InputTimelineSync>();
}

Entity spawn_client(World& world, const NetcodeClientConfig& config, std::unique_ptr<DatagramSocket> socket,
                    TransportConfig transport) {
    // The connection takes over the socket. It stays idle and marked Disconnected until Connect is
    // triggered on the entity.
    auto connection = std::make_shared<ClientConnection>(config, std::move(socket),
                                                         world.resource<NetProtocol>()->registry, transport);
    const Entity e = world.spawn();
    world.insert(e, NetConnection{std::move(connection), 0});
    world.insert(e, Disconnected{});
    world.insert(e, NetClient{});
    return e;
}

}  // namespace engine::net

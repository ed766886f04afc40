// The networking layer as the game's systems see it: one client entity per connection with its state
// markers, requests to connect and disconnect, the established and transport events, typed message
// senders and receivers, the protocol registrations the app collects, and the client plugins.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ecs/fwd.hpp"
#include "engine/net/connection.hpp"
#include "engine/net/replication_receive.hpp"
#include "engine/net/timeline.hpp"

namespace engine::net {

// The clocks the layer reads; tests replace them to step simulated time.
struct NetClock {
    std::function<Instant()> now;
    std::function<std::uint64_t()> unix_seconds;
    static NetClock system();
};

struct MessageKind {
    std::string type_name;
    // Decodes a record and hands it to the entity's receiver of that type; false when undecodable.
    std::function<bool(World& world, Entity client, ByteSpan record)> deliver;
    // Sends what the entity's sender of that type holds.
    std::function<void(World& world, Entity client)> flush;
};

// Everything both ends register, in registration order.
struct NetProtocol {
    ProtocolRegistry registry;
    std::vector<MessageKind> messages;                                 // by kind number
    std::vector<std::pair<std::size_t, std::uint16_t>> channel_types;  // marker type → channel number
    std::vector<ReplicationFunction> replication;                      // by function index

    std::optional<std::uint16_t> channel_of(std::size_t channel_type) const;
    template <class C>
    std::optional<std::uint16_t> channel() const {
        return channel_of(detail::type_id<C>());
    }
};

// The connection's own components.
struct NetClient {};
struct NetConnection {
    std::shared_ptr<ClientConnection> connection;
    std::uint64_t transport_seen = 0;  // the transport generation the layer last announced
};
// Exactly one of the three while the entity is a client.
struct Connecting {};
struct Connected {};
struct Disconnected {};

// Events targeted at a client entity: the two requests, and what the layer reports.
struct Connect {};
struct Disconnect {};
struct ConnectionEstablished {};
// A new transport exists (after every establishment): observers open the channels they use on it.
struct TransportObtained {};

// The channels the game may use on the current transport, per direction.
struct TransportChannels {
    std::vector<std::uint16_t> send;
    std::vector<std::uint16_t> receive;
    bool sends(std::uint16_t channel) const;
    bool receives(std::uint16_t channel) const;
};

template <class M>
struct MessageSender {
    struct Queued {
        std::size_t channel_type = 0;
        M message;
    };
    std::vector<Queued> queued;
    template <class C>
    void send(M message) {
        queued.push_back({detail::type_id<C>(), std::move(message)});
    }
};

template <class M>
struct MessageReceiver {
    static constexpr std::size_t max_messages = 4096;
    std::vector<M> messages;
    std::vector<M> take() { return std::exchange(messages, {}); }
};

// Registers a channel under its marker type.
template <class C>
std::uint16_t add_channel(World& world, std::string type_name, ChannelSettings settings) {
    auto* p = world.resource<NetProtocol>();
    const std::uint16_t id = p->registry.add_channel(std::move(type_name), settings);
    p->channel_types.emplace_back(detail::type_id<C>(), id);
    return id;
}

// Registers message M with its record codec. Decode returns an optional or a Result of M: empty or an error
// for an undecodable record (the error itself is not kept).
template <class M, class Decoded>
std::uint16_t add_message(World& world, std::string type_name, Bytes (*encode)(const M&),
                          Decoded (*decode)(ByteSpan)) {
    auto* p = world.resource<NetProtocol>();
    const std::uint16_t kind = p->registry.add_message(type_name);
    if (p->messages.size() <= kind) p->messages.resize(kind + 1u);
    MessageKind& k = p->messages[kind];
    k.type_name = std::move(type_name);
    k.deliver = [decode](World& w, Entity client, ByteSpan record) {
        Decoded m = decode(record);
        if (!m) return false;
        if (!w.has<MessageReceiver<M>>(client)) w.insert(client, MessageReceiver<M>{});
        auto receiver = w.get_mut<MessageReceiver<M>>(client);
        if (receiver->messages.size() < MessageReceiver<M>::max_messages)
            receiver->messages.push_back(std::move(*m));
        return true;
    };
    k.flush = [encode, kind](World& w, Entity client) {
        if (!w.has<MessageSender<M>>(client) || w.get<MessageSender<M>>(client)->queued.empty()) return;
        auto sender = w.get_mut<MessageSender<M>>(client);
        const auto* connection = w.get<NetConnection>(client);
        const auto* channels = w.get<TransportChannels>(client);
        const auto* protocol = w.resource<NetProtocol>();
        for (auto& q : sender->queued) {
            const auto channel = protocol->channel_of(q.channel_type);
            if (!connection || !channels || !channel || !channels->sends(*channel) ||
                !connection->connection->send(*channel, kind, encode(q.message)))
                engine::log::warn("net", "message {} not sent: its channel is not open",
                                  protocol->messages[kind].type_name);
        }
        sender->queued.clear();
    };
    return kind;
}

// Registers T for replication with its mode and wire codec: the component's functions, the component
// registry's entry and the rule. Returns its function index.
template <class T>
std::uint16_t add_replicated(World& world, std::string type_name, ReplicationMode mode,
                             void (*encode)(const T&, Bytes&),
                             Result<T, std::string> (*decode)(ByteSpan, std::size_t&)) {
    ComponentFns& fns = world.register_component<T>();
    fns.encode = [encode](const void* value, std::vector<std::uint8_t>& out) {
        encode(*static_cast<const T*>(value), out);
    };
    fns.decode = [decode](std::span<const std::uint8_t> bytes,
                          std::size_t& offset) -> Result<ErasedValue, std::string> {
        auto v = decode(bytes, offset);
        if (!v) return Err(std::move(v.error()));
        return ErasedValue::of<T>(std::move(*v));
    };
    auto* p = world.resource<NetProtocol>();
    p->registry.add_component(type_name);
    p->registry.add_replication_rule({rule_name(type_name, mode), 1});
    ReplicationFunction f;
    const auto function = static_cast<std::uint16_t>(p->replication.size());
    f.receive = [decode, function](World& w, const ReceiveTarget& target, const ReplicationFunction& self,
                                   ByteSpan bytes, std::size_t& offset, std::string& error) {
        auto v = decode(bytes, offset);
        if (!v) {
            error = std::move(v.error());
            return false;
        }
        const ConfirmedDestination destination =
            self.routes_confirmed ? target.destination(self) : ConfirmedDestination::Entity;
        if (!self.write || (self.routes_confirmed && destination == ConfirmedDestination::Entity)) {
            w.insert(target.entity, std::move(*v));
        } else if (destination == ConfirmedDestination::History) {
            add_confirmed_value(w, function, target, ErasedValue::of<T>(*v));
            if (!w.has<T>(target.entity)) w.insert(target.entity, std::move(*v));
        } else if (self.routes_confirmed) {
            write_confirmed(w, self, function, target, ErasedValue::of<T>(std::move(*v)));
        } else {
            self.write(w, target.entity, ErasedValue::of<T>(std::move(*v)), target.tick);
        }
        return true;
    };
    f.type_name = std::move(type_name);
    f.mode = mode;
    f.fns = &fns;
    p->replication.push_back(std::move(f));
    return function;
}

// Marks a registered component as predicted on the controlled entity.
void set_predicted(World& world, std::uint16_t function);
// Sends the function's received values through prediction and interpolation instead of straight onto
// the entity.
void route_confirmed_values(ReplicationFunction& f, std::uint16_t function);
// Eases the drawn position after a rollback instead of jumping.
void enable_visual_correction(World& world, std::uint16_t function);
template <class T>
void set_interpolation(World& world, std::uint16_t function, T (*interpolate)(const T&, const T&, float)) {
    ReplicationFunction& f = world.resource<NetProtocol>()->replication[function];
    f.interpolate = [interpolate](const void* a, const void* b, float t) {
        return ErasedValue::of<T>(interpolate(*static_cast<const T*>(a), *static_cast<const T*>(b), t));
    };
    route_confirmed_values(f, function);
}

// The registrations every app of the layer starts with, client or server: the protocol resource, the
// layer's own channels and messages, and the role component as function 0. Does nothing the second time.
void init_net_protocol(World& world);

// The layer's client plugins: connection, transport, messages and replication receive, ticking with the
// app's fixed clock, whose step the game sets. Registers the layer's own channels and messages and the
// role component (function 0).
struct ClientNetworkPlugins {
    void build(App& app) const;
};

// Per-tick input for one input type.
struct InputSettings {
    Duration send_interval{0};
    std::uint32_t redundancy = 5;
    bool rebroadcast = false;
};
struct InputPlugin {
    std::string input_type_name;
    InputSettings settings;
    void build(App& app) const;
};

// A client entity for one connection, disconnected until a Connect is triggered at it.
Entity spawn_client(World& world, const NetcodeClientConfig& config, std::unique_ptr<DatagramSocket> socket,
                    TransportConfig transport = {});

}  // namespace engine::net

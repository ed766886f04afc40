// The client's side of replication: the table of replication functions (one per replicated component,
// numbered in registration order), the markers replication puts on entities, and the receiver that buffers
// update and mutate messages, applies them to the world and collects the frame's acknowledgements.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ecs/component_fns.hpp"
#include "engine/ecs/fwd.hpp"
#include "engine/net/entity_map.hpp"
#include "engine/net/replication.hpp"
#include "engine/net/time.hpp"

namespace engine::net {

enum class ReplicationMode : std::uint8_t {
    Once,      // sent when the component first reaches a client, never again
    OnChange,  // the first value and every later change
};

// The layer's own replicated component: how this client is to treat a character the server replicates.
// 0 the client controls it (and predicts it), 1 it is shown from the server's states (interpolated).
struct ReplicationRole {
    std::uint8_t value = 0;
    friend bool operator==(const ReplicationRole&, const ReplicationRole&) = default;
};
inline constexpr std::uint8_t role_controlled = 0;
inline constexpr std::uint8_t role_interpolated = 1;

// On an entity the server gave to this client.
struct Controlled {};
// On a controlled entity whose predicted components the client simulates ahead.
struct Predicted {};
// On a remote entity shown from the server's confirmed states.
struct Interpolated {};
// On every entity replication spawned: the server's entity it stands for.
struct Replicated {
    Entity server;
};
// The server tick of the newest state applied to this entity.
struct ConfirmedTick {
    std::uint32_t tick = 0;
};

struct ReplicationFunction;

// Where a value the server confirmed goes on one entity: onto it, into its confirmed store (a predicted
// component of a predicted entity) or into its confirmed history (an interpolated one).
enum class ConfirmedDestination : std::uint8_t { Entity, Store, History };

// The entity a block of received values is for, with what decides their destinations, worked out once
// for the whole block.
struct ReceiveTarget {
    Entity entity;
    std::uint32_t tick = 0;
    bool predicted = false;     // carries Predicted
    bool interpolated = false;  // carries Interpolated
    ConfirmedDestination destination(const ReplicationFunction& f) const;
};

// What one function index means: the component, its mode, whether it is predicted, how its values are
// read, and where a received value goes.
struct ReplicationFunction {
    std::string type_name;
    ReplicationMode mode = ReplicationMode::OnChange;
    bool predicted = false;
    bool visual_correction = false;
    const ComponentFns* fns = nullptr;
    // Puts a received value on the entity (an empty value: the server removed the component);
    // ComponentFns::insert and remove unless prediction or interpolation reroute it into their histories.
    std::function<void(World& world, Entity entity, const ErasedValue& value, std::uint32_t tick)> write;
    // Whether `write` is the confirmed-value route (write_confirmed), which `receive` takes without it.
    bool routes_confirmed = false;
    // Decodes the value at offset and puts it where `write` would, with no type-erased copy where it
    // goes onto the entity (mutations are the hot path). False with the decoder's text on failure.
    std::function<bool(World& world, const ReceiveTarget& target, const ReplicationFunction& self,
                       ByteSpan bytes, std::size_t& offset, std::string& error)>
        receive;
    // Blends two values of the component (start, end, fraction); empty unless registered.
    std::function<ErasedValue(const void* start, const void* end, float t)> interpolate;
};

inline ConfirmedDestination ReceiveTarget::destination(const ReplicationFunction& f) const {
    if (f.predicted && predicted) return ConfirmedDestination::Store;
    if (f.interpolate && interpolated) return ConfirmedDestination::History;
    return ConfirmedDestination::Entity;
}

// The route of predicted and interpolated functions (prediction.hpp tells where values go) for a target
// worked out beforehand. An empty value is a removal.
void write_confirmed(World& world, const ReplicationFunction& f, std::uint16_t function,
                     const ReceiveTarget& target, const ErasedValue& value);
// The history part of that route: appends a value to the target's confirmed history of `function`
// (interpolation.hpp). Putting the first value onto the entity is the caller's.
void add_confirmed_value(World& world, std::uint16_t function, const ReceiveTarget& target,
                         ErasedValue value);

// "zandrel_world_data::identity::TeamId (once)": the name a rule enters the replication digest with, so
// that a change of mode changes the protocol.
std::string rule_name(std::string_view type_name, ReplicationMode mode);

// How much a server can make a client hold.
struct ReplicationLimits {
    static constexpr std::size_t max_entities = 16384;
    static constexpr std::size_t max_buffered_updates = 256;
    static constexpr std::size_t max_buffered_mutates = 1024;
    static constexpr std::size_t max_acks_per_frame = 1024;
};

// Per connection, on the client entity.
struct ReplicationReceiver {
    struct Pending {
        std::uint32_t update_tick = 0;
        std::uint32_t message_tick = 0;
        std::size_t body = 0;
        Bytes bytes;
    };
    EntityMap entities;            // server → client
    std::vector<Pending> updates;  // by tick
    std::vector<Pending> mutates;  // by message tick, then arrival
    std::optional<std::uint32_t> last_update_tick;
    std::vector<std::uint16_t> acks;  // this frame's, in order of receipt
    // A broken server sends broken messages by the thousand: the first is logged, the rest are counted
    // until the next summary.
    bool malformed_reported = false;
    std::uint64_t malformed_unreported = 0;
    std::optional<Instant> last_malformed_summary;
};

// Takes update messages from `next` (the transport's update channel) while the receiver has room to keep
// them. What it leaves waits in the transport, whose window refuses further packets unacknowledged, so
// the sender keeps them: an acknowledged update is never dropped.
void receive_updates(ReplicationReceiver& receiver, const std::function<std::optional<Bytes>()>& next);
// Logs how many malformed messages went unreported since the last summary, at most once a second.
void summarise_malformed(ReplicationReceiver& receiver, Instant now);

// Reads the header and keeps the message until it is due; a cut header is logged and dropped.
void buffer_update(ReplicationReceiver& receiver, ByteSpan message);
// Also appends the mutate index to this frame's acknowledgement.
void buffer_mutate(ReplicationReceiver& receiver, ByteSpan message);
// Applies every buffered update in tick order, then every mutate whose update has been applied.
void apply_replication(World& world, ReplicationReceiver& receiver,
                       std::span<const ReplicationFunction> functions);

}  // namespace engine::net

// The per-tick input hand-off: write, buffer and send.
#include "zandrel_network/input_send.hpp"

#include <algorithm>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "engine/net/connection.hpp"
#include "engine/net/input_message.hpp"
#include "zandrel_network/input.hpp"
#include "zandrel_network/join.hpp"

namespace zandrel_network {

namespace net = engine::net;
namespace in = zandrel_world_data::input;
using engine::Entity;
using engine::World;

// The local player's input travels from the ClientPlayerInput resource to the server in three
// steps. It is copied into the state of the controlled entity, recorded in PlayerInputHistory
// under the fixed tick, and sent together with earlier ticks. The steps have to run in this order,
// or the newest tick goes out stale or missing. PlayerInputSends remembers where recent messages
// ended, so the next one knows how far back to reach.
void write_client_player_input(engine::Res<ClientPlayerInput> input,
                               engine::Query<engine::Mut<PlayerInputState>, engine::With<net::Controlled>,
                                             engine::With<PlayerInputMarker>>
                                   states) {
    for (auto [state] : states) state->value = input->input;
}

// The write and buffer steps match only entities with both PlayerInputMarker and PlayerInputState,
// so a controlled entity takes part in them once this observer has run.
void enable_controlled_input(engine::Observed<engine::ComponentAdded<net::Controlled>> controlled,
                             engine::Commands commands) {
    commands.entity(controlled.target())
        .insert(PlayerInputMarker{})
        .insert(PlayerInputState{})
        .insert(in::MovementIntent{})
        .insert(in::GazeIntent{})
        .insert(in::AttackIntent{})
        .insert(in::AttackSecondaryIntent{})
        .insert(in::RunIntent{})
        .insert(in::DashIntent{})
        .insert(in::JumpIntent{})
        .insert(in::FlyIntent{})
        .insert(in::PortalIntent{})
        .insert(in::DeathConfirmIntent{});
}

void buffer_player_input(World& world) {
    const auto* fixed = world.resource<engine::FixedTime>();
    if (fixed == nullptr) return;
    // send_player_input narrows the tick count in the same way, so both use the same key into the
    // history.
    const auto tick = static_cast<std::uint32_t>(fixed->tick_count());
    // The values are copied out first, because inserting a history changes the entity's
    // components, which must not happen while the query walks over them.
    std::vector<std::pair<Entity, in::PlayerInput>> states;
    for (auto [e, state] : world.query<Entity, const PlayerInputState&, engine::With<net::Controlled>,
                                       engine::With<PlayerInputMarker>>())
        states.emplace_back(e, state.value);
    for (const auto& [e, value] : states) {
        if (!world.has<PlayerInputHistory>(e)) world.insert(e, PlayerInputHistory{});
        world.get_mut<PlayerInputHistory>(e)->record(tick, value);
    }
}

namespace {

struct Outgoing {
    Entity client;
    engine::Bytes record;
};

}  // namespace

void send_player_input(World& world) {
    const auto* sync = world.resource<net::InputTimelineSync>();
    const auto* fixed = world.resource<engine::FixedTime>();
    const auto* protocol = world.resource<net::NetProtocol>();
    // Nothing is sent before the input timeline has synced.
    if (!sync || !sync->synced || !fixed || !protocol) return;
    const auto channel = protocol->registry.channel(net::names::input_channel);
    const auto kind =
        protocol->registry.message(fmt::format("quillmere::net::InputMessage<{}>", player_input_name));
    if (!channel || !kind) return;
    const auto end = static_cast<std::uint32_t>(fixed->tick_count());

    std::vector<Outgoing> outgoing;
    std::vector<Entity> sent;
    for (auto [e, replicated, history, sends] :
         world.query<Entity, const net::Replicated&, const PlayerInputHistory&,
                     engine::Option<const PlayerInputSends&>, engine::With<net::Controlled>>()) {
        // A frame may run many ticks: the message reaches back to the end of the fifth-last one, so that a
        // long frame loses nothing and its ticks are repeated as often as one tick of a short frame.
        std::uint32_t count = input_redundancy;
        // The front holds the oldest end tick still remembered. With 100 there and an end of 120
        // the difference is 20, which covers the ticks 101 to 120. A difference of zero or less,
        // as after the timeline was set back, leaves the count at input_redundancy.
        if (sends && !sends->ends.empty()) {
            const std::int32_t since = net::tick_difference(end, sends->ends.front());
            if (since > 0) count = std::max(count, static_cast<std::uint32_t>(since));
        }
        count = std::min<std::uint32_t>(count, PlayerInputHistory::capacity);
        // Ticks jumped over by a placement of the timeline were never simulated.
        while (count > input_redundancy && !history.at(end - (count - 1))) --count;
        std::vector<std::optional<in::PlayerInput>> ticks;
        bool any = false;
        // This runs from the oldest tick to the newest, so that the last state belongs to
        // end_tick. A count of 3 with an end of 50 gives 48, 49, 50.
        for (std::uint32_t back = count; back-- > 0;) {
            ticks.push_back(history.at(end - back));
            any = any || ticks.back().has_value();
        }
        // An entity with no recorded input in the whole range gets no message, and its list of
        // sends stays as it was.
        if (!any) continue;
        sent.push_back(e);
        // The connection whose receiver mapped this entity carries its input.
        for (auto [client, receiver] :
             world.query<Entity, const net::ReplicationReceiver&, engine::With<net::Connected>>()) {
            if (receiver.entities.find(replicated.server) != e) continue;
            net::InputMessage message;
            message.end_tick = end;
            // The message names the entity by the server's id, since the local id has no meaning
            // on the other side.
            const std::uint64_t target = replicated.server.to_bits();
            message.inputs.push_back({{net::InputTarget::Kind::Entity, target}, input_states(ticks)});
            message.rebroadcast = false;
            outgoing.push_back({client, net::encode_input_message(message)});
        }
    }
    // Sending waits until the queries are done. The connection is looked up again, and a client
    // without one is skipped.
    for (const Outgoing& o : outgoing)
        if (const auto* c = world.get<net::NetConnection>(o.client))
            c->connection->send(*channel, *kind, o.record);
    for (const Entity e : sent) {
        if (!world.has<PlayerInputSends>(e)) world.insert(e, PlayerInputSends{});
        auto sends = world.get_mut<PlayerInputSends>(e);
        // At most input_redundancy ends are kept. Dropping from the front makes the oldest one
        // left the starting point for the next message.
        sends->ends.push_back(end);
        while (sends->ends.size() > input_redundancy) sends->ends.pop_front();
    }
}

// The history components stay on their entities and only lose their entries, so recording can go
// on at once.
void drop_player_input_history(World& world) {
    for (auto [history] : world.query<engine::Mut<PlayerInputHistory>>()) history->clear();
}

}  // namespace zandrel_network

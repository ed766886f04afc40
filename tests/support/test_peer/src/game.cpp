// The test peer as a game server: the authoritative simulation, join answers, per-client replication and
// the hooks tests use to change the world.
#include <algorithm>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/net/time_sync.hpp"
#include "test_peer/test_peer.hpp"
#include "zandrel_network/input.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_network/protocol.hpp"
#include "zandrel_network/tick_input.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace test_peer {

namespace wd = zandrel_world_data;
using zandrel_network::JoinRejected;
using zandrel_network::RejectReason;

namespace {
// Runs the authoritative simulation behind the peer. A join request that passes the checks in
// handle_join spawns a character and its bots and sets up a ReplicationServer for the client;
// replicate then builds snapshots from it, and receive_game hands the client's acknowledgements
// back to it. Tick inputs go into a per-client log, from which apply_inputs picks what each
// character plays just before tick_game steps the simulation. Characters, bots, logs and
// replication state sit in maps keyed by the client index, while the spawn and motion hooks act on
// the world directly.
constexpr std::string_view target = "test_peer";
}  // namespace

// Returns null when either the simulation or the secure server can't be made. The peer takes over
// the simulation last, once nothing can fail any more.
std::unique_ptr<TestPeer> TestPeer::create_game(const NetcodeServerConfig& config,
                                                std::unique_ptr<engine::net::DatagramSocket> socket,
                                                GameOptions options) {
    auto sim = sim_harness::HeadlessSim::create(sim_harness::Form::Authoritative);
    if (!sim) {
        engine::log::error(target, "simulation not created");
        return nullptr;
    }
    engine::net::init_net_protocol((*sim)->world());
    (*sim)->app().add_plugins(engine::net::InputPlugin{std::string(zandrel_network::player_input_name), {}});
    zandrel_network::register_game_protocol((*sim)->app());
    // create takes the registry by value, so the channels and messages have to be registered
    // before this call; later registrations would not reach the peer's copy.
    auto peer =
        create(config, std::move(socket), (*sim)->world().resource<engine::net::NetProtocol>()->registry);
    if (!peer) return nullptr;
    peer->sim_ = std::move(*sim);
    peer->options_ = std::move(options);
    return peer;
}

// Inputs and bots are fed before the step that plays them, and game_tick_ advances after it, hence
// the + 1. With game_tick_ at 41, the inputs for tick 42 are applied, and a snapshot built
// afterwards is given 42.
void TestPeer::tick_game() {
    // Positions of the constantly moving entities from before the step. The motion below starts
    // from these, so what the step did to the position is overwritten. An entity without a
    // WorldPosition sits out this tick but stays in movers_.
    std::vector<std::pair<engine::Entity, wd::movement::WorldPosition>> before;
    for (const auto& [e, v] : movers_)
        if (const auto* p = sim_->world().get<wd::movement::WorldPosition>(e)) before.emplace_back(e, *p);
    apply_inputs(game_tick_ + 1);
    for (auto& [client, bots] : bots_) sim_harness::feed_bots(*sim_, bots);
    sim_->step();
    ++game_tick_;
    // The hook's motion is exact whatever the simulation made of the character meanwhile.
    const float dt = 1.0f / static_cast<float>(sim_->ticks_per_second());
    for (const auto& [e, p] : before) {
        const auto v = movers_[e];
        // A velocity of 3 at 60 ticks a second moves the entity by 3 / 60 = 0.05 each tick.
        sim_->world().insert(e, wd::movement::WorldPosition{p.x + v.x * dt, p.y + v.y * dt});
        sim_->world().insert(e, v);
    }
}

// Joins are drained before acknowledgements, so the latter find the replication state that a join
// in the same call has just made. Messages of another kind are taken from their channel and
// discarded, and a channel the registry doesn't know is skipped.
void TestPeer::receive_game(std::uint32_t client) {
    engine::net::Transport& transport = transports_.at(client);
    if (const auto join = registry_.channel(zandrel_network::join_channel_name)) {
        const auto request = registry_.message(zandrel_network::join_request_name);
        while (auto m = receive(client, *join))
            if (m->kind == request) handle_join(client, m->record);
    }
    if (const auto input = registry_.channel(engine::net::names::input_channel)) {
        const auto kind = registry_.message(
            fmt::format("quillmere::net::InputMessage<{}>", zandrel_network::player_input_name));
        while (auto m = receive(client, *input))
            if (m->kind == kind) receive_inputs(client, m->record);
    }
    answer_pings(client);
    // Acknowledgements are read from the transport as bare bytes, with no message kind to compare.
    // The channel is drained even for a client without a ReplicationServer, whose indices are then
    // ignored.
    if (const auto ack = registry_.channel(engine::net::names::ack_channel)) {
        while (auto bytes = transport.receive(*ack)) {
            auto indices = decode_ack(*bytes);
            auto it = replication_.find(client);
            if (!indices) {
                engine::log::warn(target, "client {}: {}", client, indices.error());
            } else if (it != replication_.end()) {
                it->second.acknowledge(*indices);
            }
        }
    }
}

// The request is counted and stored before decoding, so undecodable ones show up in join_requests
// and join_records too. The first check that fails ends the join. Success sends no message from
// here; it shows in the new character and replication state.
void TestPeer::handle_join(std::uint32_t client, ByteSpan record) {
    ++join_requests_;
    join_records_.emplace_back(record.begin(), record.end());
    auto request = zandrel_network::decode_join_request(record);
    if (!request) {
        engine::log::warn(target, "client {}: undecodable join request: {}", client, request.error().message);
        return;
    }
    // Comes ahead of reject_with, so with both options set nothing is sent.
    if (options_.silent_join) return;
    const auto channel = registry_.channel(zandrel_network::join_channel_name);
    const auto kind = registry_.message(zandrel_network::join_rejected_name);
    auto reject = [&](RejectReason reason) {
        send(client, *channel, *kind, zandrel_network::encode_join_rejected(JoinRejected{reason}));
    };
    // Each reason goes out as a message of its own. The list isn't used up, so a second request
    // gets the same rejections again.
    if (!options_.reject_with.empty()) {
        for (const RejectReason& reason : options_.reject_with) reject(reason);
        return;
    }
    // The rejection carries the value this peer expects. A request wrong in both version and map
    // hears about the version alone.
    if (request->protocol_version != options_.protocol_version)
        return reject({RejectReason::ProtocolVersion{options_.protocol_version}});
    if (request->map_hash != options_.map_hash) return reject({RejectReason::MapHash{options_.map_hash}});
    // A repeated request gets neither a second character nor an answer. remove_player has to clear
    // this entry before the same client index can join again.
    if (characters_.count(client) != 0) return;
    const auto id = server_->client_id(client);
    // The id becomes the character's owner, and a slot that is no longer connected has none.
    if (request->character_id.text().empty() || !id) {
        engine::log::warn(target, "client {}: join without a character", client);
        return;
    }
    const auto character = spawn_joiner(client, *id, std::string(request->character_id.text()));
    if (!character) return;
    characters_[client] = *character;
    // Replaces whatever an earlier join left under this index, so the new client doesn't start
    // from acknowledgements it didn't make. This entry is also what lets replicate work for the
    // client.
    replication_.insert_or_assign(client, ReplicationServer(*id));
    spawn_bots(client, *character);
}

// Each attempt uses up an actor id, so a failed spawn leaves a gap in the numbering. The caller
// records nothing on failure, which leaves the client free to ask again.
std::optional<engine::Entity> TestPeer::spawn_joiner(std::uint32_t client, std::uint64_t owner,
                                                     const std::string& character) {
    sim_harness::CharacterSpawn spawn;
    spawn.character = character;
    spawn.actor_id = next_actor_++;
    spawn.owner = owner;
    // Arena joiners share slot 0 and one room whatever their index. On the Overworld client 2
    // starts at x = 1000.5 + 3 * 2 = 1006.5.
    if (options_.start == StartWorld::Arena) {
        spawn.placement = sim_harness::ArenaPlacement{0, arena_room_x, arena_room_y, std::nullopt};
    } else {
        // Several joiners stand apart, three tiles from each other.
        spawn.placement = sim_harness::OverworldPlacement{
            {overworld_join_position.x + 3.0f * static_cast<float>(client), overworld_join_position.y}};
    }
    auto spawned = sim_->spawn_character(spawn);
    if (!spawned) {
        engine::log::warn(target, "client {}: character \"{}\" not spawned: {}", client, spawn.character,
                          spawned.error().text);
        return std::nullopt;
    }
    sim_->world().insert(*spawned, wd::identity::SelectedCharacter{spawn.character});
    return *spawned;
}

// Bots stand beside the joiner: on the Overworld in rows of eight to its south, in the arena on open
// ground of the same arena. Owner 0 is nobody's, so every client sees them as others.
void TestPeer::spawn_bots(std::uint32_t client, engine::Entity joiner) {
    static constexpr std::string_view characters[] = {"hammerer", "mage"};
    const auto* at = sim_->world().get<wd::movement::WorldPosition>(joiner);
    auto& bots = bots_[client];
    for (std::uint32_t i = 0; i < options_.bots; ++i) {
        sim_harness::CharacterSpawn spawn;
        // Kinds alternate: bots 0, 2, 4 are hammerers, bots 1, 3, 5 mages.
        spawn.character = std::string(characters[i % std::size(characters)]);
        spawn.actor_id = next_actor_++;
        spawn.owner = 0;
        if (options_.start == StartWorld::Arena || at == nullptr) {
            spawn.placement = sim_harness::ArenaPlacement{0, arena_room_x, arena_room_y, std::nullopt};
        } else {
            // Bot 9 gets column 9 % 8 = 1 and row 9 / 8 = 1, which puts it at x + 1, y - 2 from
            // the joiner.
            spawn.placement = sim_harness::OverworldPlacement{
                {at->x + static_cast<float>(i % 8), at->y - 1.0f - static_cast<float>(i / 8)}};
        }
        auto bot = sim_->spawn_character(spawn);
        // One failed spawn doesn't stop the others, so bots_of may return fewer entities than
        // options_.bots.
        if (!bot) {
            engine::log::warn(target, "client {}: bot {} not spawned: {}", client, i, bot.error().text);
            continue;
        }
        // The same options seed and spawn order give the same bot seeds again. The multiplier is
        // odd, so two actor ids can't end up with one seed under the same options seed.
        const std::uint64_t seed = options_.seed ^ (spawn.actor_id * 0x9E3779B97F4A7C15ULL);
        bots.push_back({*bot, sim_harness::ScriptedBot(seed, sim_harness::BotStyle::Roamer)});
    }
}

// A player who leaves takes the character and its bots along; a reconnect joins anew.
void TestPeer::remove_player(std::uint32_t client) {
    if (auto it = characters_.find(client); it != characters_.end()) {
        // A peer made without create_game has no simulation. The bots below need no such check,
        // since spawn_bots, which fills bots_, already uses one.
        if (sim_) sim_->world().despawn(it->second);
        characters_.erase(it);
    }
    if (auto it = bots_.find(client); it != bots_.end()) {
        for (const auto& b : it->second) sim_->world().despawn(b.character);
        bots_.erase(it);
    }
}

std::vector<engine::Entity> TestPeer::bots_of(std::uint32_t client) const {
    std::vector<engine::Entity> out;
    if (auto it = bots_.find(client); it != bots_.end())
        for (const auto& b : it->second) out.push_back(b.character);
    return out;
}

// Does nothing unless the channel and both messages are registered. The pong repeats the ping's id
// so that the two can be matched; a ping that doesn't decode gets no answer.
void TestPeer::answer_pings(std::uint32_t client) {
    const auto channel = registry_.channel(engine::net::names::time_sync_channel);
    const auto ping = registry_.message(engine::net::names::ping);
    const auto pong = registry_.message(engine::net::names::pong);
    if (!channel || !ping || !pong) return;
    // Answered in the same frame as received, so nothing was held in between.
    while (auto m = receive(client, *channel))
        if (m->kind == *ping)
            if (auto p = engine::net::decode_ping(m->record))
                send(client, *channel, *pong, engine::net::encode_pong({p->ping_id, 0}));
}

// Splits one message into single ticks. A new tick goes both to the client's log, which
// apply_inputs plays from, and to pending_inputs_ for take_tick_inputs; a tick already logged goes
// to neither.
void TestPeer::receive_inputs(std::uint32_t client, ByteSpan record) {
    ClientInputLog& log = input_logs_[client];
    auto message = zandrel_network::decode_player_input_message(record);
    if (!message) {
        ++log.undecodable;
        return;
    }
    ++log.messages;
    for (const auto& sent : message->inputs) {
        // Measured before the target check, so inputs not aimed at an entity count as well.
        log.most_states = std::max(log.most_states, sent.states.size());
        if (sent.target.kind != engine::net::InputTarget::Kind::Entity) continue;
        // The 64-bit target packs the entity's two 32-bit parts, the first in the low half:
        // 0x0000000200000005 becomes {5, 2}.
        const engine::Entity entity{static_cast<std::uint32_t>(sent.target.value),
                                    static_cast<std::uint32_t>(sent.target.value >> 32)};
        std::optional<wd::input::PlayerInput> previous;
        // The last state belongs to end_tick: 3 states with end_tick 100 cover ticks 98, 99 and
        // 100. With no states the subtraction wraps around, but the loop then doesn't run.
        const auto first = message->end_tick - static_cast<std::uint32_t>(sent.states.size() - 1);
        for (std::size_t i = 0; i < sent.states.size(); ++i) {
            const std::uint32_t tick = first + static_cast<std::uint32_t>(i);
            auto state = zandrel_network::from_wire(sent.states[i]);
            // Later states may repeat this one, so an unreadable state ends the run instead of
            // letting them repeat an outdated value.
            if (!state) break;
            using Kind = engine::net::InputState::Kind;
            if (state->kind == Kind::Value) previous = state->input;
            if (state->kind == Kind::Absent) previous.reset();
            // A kind other than Value or Absent leaves previous alone and so repeats it: a value
            // A, a repeat and an Absent give A, A and no record. Ticks before the first value are
            // skipped too.
            if (!previous) continue;
            // emplace keeps the first record. An equal copy is plain resending and is passed over;
            // a different one is counted.
            if (const auto [at, added] = log.ticks.emplace(tick, *previous); !added) {
                if (!(at->second == *previous)) ++log.conflicting;
                continue;
            }
            // The map is ordered by tick, so begin() is the lowest tick.
            if (log.ticks.size() > ClientInputLog::max_ticks) log.ticks.erase(log.ticks.begin());
            if (pending_inputs_.size() >= max_pending_inputs) pending_inputs_.pop_front();
            pending_inputs_.push_back({client, entity, tick, *previous});
        }
    }
}

// Null until the client's first input message; an undecodable one is enough to create the log.
const ClientInputLog* TestPeer::input_log(std::uint32_t client) const {
    auto it = input_logs_.find(client);
    return it == input_logs_.end() ? nullptr : &it->second;
}

// Does nothing until a join is accepted. The snapshot may hold an update part, a mutate part, both
// or neither, and each part has its own channel.
void TestPeer::replicate(std::uint32_t client) {
    auto it = replication_.find(client);
    if (it == replication_.end()) return;
    const auto& functions = sim_->world().resource<engine::net::NetProtocol>()->replication;
    Snapshot s = it->second.build(sim_->world(), functions, game_tick_);
    engine::net::Transport& transport = transports_.at(client);
    if (s.update)
        transport.send(*registry_.channel(engine::net::names::update_channel), std::move(*s.update));
    if (s.mutate)
        transport.send(*registry_.channel(engine::net::names::mutate_channel), std::move(*s.mutate));
}

// Each character plays the input its client sent for the tick about to run; without one, the newest
// before it (the last known).
void TestPeer::apply_inputs(std::uint32_t tick) {
    for (const auto& [client, character] : characters_) {
        auto it = input_logs_.find(client);
        if (it == input_logs_.end() || it->second.ticks.empty()) continue;
        // upper_bound gives the first logged tick after the wanted one, so its predecessor is the
        // newest at or before it: with 10 and 12 logged, tick 11 plays the input of 10. When the
        // whole log lies ahead, no input is set.
        auto at = it->second.ticks.upper_bound(tick);
        if (at == it->second.ticks.begin()) continue;
        sim_->set_input(character, std::prev(at)->second);
    }
}

std::optional<engine::Entity> TestPeer::character_of(std::uint32_t client) const {
    auto it = characters_.find(client);
    if (it == characters_.end()) return std::nullopt;
    return it->second;
}

const ReplicationServer* TestPeer::replication(std::uint32_t client) const {
    auto it = replication_.find(client);
    return it == replication_.end() ? nullptr : &it->second;
}

// The character is not entered in characters_, so no client's input log drives it and
// remove_player leaves it in the world.
engine::Result<engine::Entity, sim_harness::HarnessError> TestPeer::spawn_remote_character(
    std::uint64_t owner, wd::movement::WorldPosition at) {
    sim_harness::CharacterSpawn spawn;
    spawn.character = "mage";
    spawn.actor_id = next_actor_++;
    spawn.owner = owner;
    spawn.placement = sim_harness::OverworldPlacement{at};
    spawn.remote = true;
    return sim_->spawn_character(spawn);
}

// The caller picks the arena slot. Slot 0 with this room is where arena joiners are placed, so a
// character there shares their room.
engine::Result<engine::Entity, sim_harness::HarnessError> TestPeer::spawn_arena_character(
    std::uint64_t owner, std::uint16_t slot) {
    sim_harness::CharacterSpawn spawn;
    spawn.character = "hammerer";
    spawn.actor_id = next_actor_++;
    spawn.owner = owner;
    spawn.placement = sim_harness::ArenaPlacement{slot, 10, 10, std::nullopt};
    spawn.remote = true;
    return sim_->spawn_character(spawn);
}

engine::Entity TestPeer::spawn_ankh(std::uint32_t link, wd::movement::WorldPosition at) {
    return sim_->world().spawn_with(wd::subworld::Ankh{link}, at);
}

engine::Entity TestPeer::spawn_portal(std::uint32_t link, wd::movement::WorldPosition at) {
    wd::portal::Portal portal;
    // The tile is the position less 100 with the fraction cut off: x = 1000.5 gives 900.
    portal.tile = {static_cast<std::int32_t>(at.x - 100.0f), static_cast<std::int32_t>(at.y - 100.0f)};
    portal.link = link;
    portal.color = {255, 128, 0};
    return sim_->world().spawn_with(portal, at);
}

// An entity that is also moving constantly goes on from the new place, because tick_game reads its
// position anew each tick.
void TestPeer::teleport(engine::Entity entity, wd::movement::WorldPosition to) {
    sim_->world().insert(entity, to);
}

void TestPeer::set_team(engine::Entity entity, std::uint8_t team) {
    sim_->world().insert(entity, wd::identity::TeamId{team});
}

// Takes effect at the next tick_game. A second call for the same entity replaces the velocity.
void TestPeer::move_constantly(engine::Entity entity, wd::movement::MovementVelocity velocity) {
    movers_[entity] = velocity;
}

void TestPeer::stop_moving(engine::Entity entity) {
    movers_.erase(entity);
    // tick_game left its velocity on the entity, so it is reset here. The entity may have been
    // despawned meanwhile, and then dropping the movers_ entry is enough.
    if (sim_->world().alive(entity)) sim_->world().insert(entity, wd::movement::MovementVelocity{});
}

}  // namespace test_peer

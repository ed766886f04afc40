// The test peer: the secure connection server with one transport per connected client, sending the
// protocol check when a client connects. As a game server it also runs the authoritative simulation,
// answers join requests, replicates the world to joined clients and offers hooks for tests.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/net/connection.hpp"
#include "engine/net/protocol.hpp"
#include "engine/net/transport.hpp"
#include "sim_harness/bots.hpp"
#include "sim_harness/headless.hpp"
#include "test_peer/netcode_server.hpp"
#include "test_peer/peer_options.hpp"
#include "test_peer/replication_server.hpp"
#include "zandrel_network/join.hpp"
#include "zandrel_subzandrel/world_map_table.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/movement.hpp"

namespace test_peer {

struct GameOptions {
    std::uint32_t protocol_version = 5;
    std::uint64_t map_hash = zandrel_subzandrel::world_map::MAP_HASH;
    // Connected, but a join request gets no answer and spawns nothing.
    bool silent_join = false;
    // No packet is answered at all.
    bool silent_handshake = false;
    // Ticks between snapshots: 2 sends 30 snapshots a second at 60 ticks.
    std::uint32_t snapshot_interval = 2;
    // Each join request is answered with these rejections, in order, whatever it holds.
    std::vector<zandrel_network::RejectReason> reject_with;
    // Where an accepted joiner's character starts, and how many bots come with it, played from `seed`.
    StartWorld start = StartWorld::Overworld;
    std::uint32_t bots = 0;
    std::uint64_t seed = 0;
};

// The Overworld tile centre where a joiner appears, and the room an arena joiner fights in (it has trees).
inline constexpr zandrel_world_data::movement::WorldPosition overworld_join_position{1000.5f, 600.5f};
inline constexpr std::uint16_t arena_room_x = 10;
inline constexpr std::uint16_t arena_room_y = 10;

// One tick of a client's input as the peer received it, addressed to a server entity.
struct ReceivedTickInput {
    std::uint32_t client = 0;
    engine::Entity target;
    std::uint32_t tick = 0;
    zandrel_world_data::input::PlayerInput input;
};

// What the peer has received of one client's input.
struct ClientInputLog {
    static constexpr std::size_t max_ticks = 1 << 16;
    // Each tick's record, first arrival kept; the oldest ticks go beyond max_ticks.
    std::map<std::uint32_t, zandrel_world_data::input::PlayerInput> ticks;
    std::uint64_t messages = 0;
    std::size_t most_states = 0;  // the most ticks one message covered
    std::uint64_t undecodable = 0;
    // Ticks that arrived again with another record than their first: a client that sent one tick twice.
    std::uint64_t conflicting = 0;
};

enum class Direction { ToPeer, ToClient };

class TestPeer {
  public:
    static std::unique_ptr<TestPeer> create(const NetcodeServerConfig& config,
                                            std::unique_ptr<engine::net::DatagramSocket> socket,
                                            engine::net::ProtocolRegistry registry);
    // A game server: the game protocol registered into an authoritative simulation.
    static std::unique_ptr<TestPeer> create_game(const NetcodeServerConfig& config,
                                                 std::unique_ptr<engine::net::DatagramSocket> socket,
                                                 GameOptions options = {});
    ~TestPeer();

    // One server frame. A game server also runs one simulation tick, and replicates on snapshot ticks.
    void update(Instant now, std::uint64_t unix_seconds, std::uint32_t tick);
    bool send(std::uint32_t client, std::uint16_t channel, std::uint16_t kind, ByteSpan record);
    std::optional<engine::net::ReceivedMessage> receive(std::uint32_t client, std::uint16_t channel);
    engine::net::Transport* transport(std::uint32_t client);
    NetcodeServer& server() { return *server_; }
    const engine::net::ProtocolRegistry& registry() const { return registry_; }
    // The check sent to each client; tests may replace it to act as a mismatching server.
    engine::net::ProtocolCheck& check_to_send() { return check_; }
    // The replication digest each client reported when it connected.
    std::optional<std::uint64_t> replication_digest(std::uint32_t client) const;

    // --- game server ---
    sim_harness::HeadlessSim& sim() { return *sim_; }
    GameOptions& options() { return options_; }
    // The character spawned for a client's accepted join.
    std::optional<engine::Entity> character_of(std::uint32_t client) const;
    // The bots that came with a client's joiner, in spawn order.
    std::vector<engine::Entity> bots_of(std::uint32_t client) const;
    // Join requests received, accepted or not (tests wait on it), and their records as they came.
    int join_requests() const { return join_requests_; }
    const std::vector<Bytes>& join_records() const { return join_records_; }
    // Every tick input received, by client.
    const ClientInputLog* input_log(std::uint32_t client) const;
    // Tick inputs received and not yet taken by the game, oldest first (at most max_pending_inputs).
    static constexpr std::size_t max_pending_inputs = 4096;
    std::deque<ReceivedTickInput> take_tick_inputs() { return std::exchange(pending_inputs_, {}); }
    // Replicated components the peer itself uses as a server should: a character of another player.
    engine::Result<engine::Entity, sim_harness::HarnessError> spawn_remote_character(
        std::uint64_t owner, zandrel_world_data::movement::WorldPosition at);
    engine::Entity spawn_ankh(std::uint32_t link, zandrel_world_data::movement::WorldPosition at);
    engine::Entity spawn_portal(std::uint32_t link, zandrel_world_data::movement::WorldPosition at);
    engine::Result<engine::Entity, sim_harness::HarnessError> spawn_arena_character(std::uint64_t owner,
                                                                                    std::uint16_t slot);
    void teleport(engine::Entity entity, zandrel_world_data::movement::WorldPosition to);
    void set_team(engine::Entity entity, std::uint8_t team);
    // Moves the entity by `velocity` every tick (and keeps its MovementVelocity at it) until stopped.
    void move_constantly(engine::Entity entity, zandrel_world_data::movement::MovementVelocity velocity);
    void stop_moving(engine::Entity entity);
    // Dropped packets are gone; held ones wait until holding ends, then go on in order.
    void drop_packets(Direction direction, bool drop);
    void hold_packets(Direction direction, bool hold);
    void pause_replication(bool paused) { replication_paused_ = paused; }
    // The server's tick leaps ahead, as after a long stall or a restart of its clock.
    void jump_ticks(std::uint32_t ticks) { game_tick_ += ticks; }
    const ReplicationServer* replication(std::uint32_t client) const;

  private:
    TestPeer(std::unique_ptr<NetcodeServer> server, engine::net::ProtocolRegistry registry);
    void handle_connected(std::uint32_t client);
    void receive_game(std::uint32_t client);
    void handle_join(std::uint32_t client, ByteSpan record);
    void answer_pings(std::uint32_t client);
    void receive_inputs(std::uint32_t client, ByteSpan record);
    void replicate(std::uint32_t client);
    void apply_inputs(std::uint32_t tick);
    void tick_game();
    void outgoing(Instant now, std::uint32_t client, std::vector<Bytes> packets);
    std::optional<engine::Entity> spawn_joiner(std::uint32_t client, std::uint64_t owner,
                                               const std::string& character);
    void spawn_bots(std::uint32_t client, engine::Entity joiner);
    void remove_player(std::uint32_t client);

    std::unique_ptr<NetcodeServer> server_;
    engine::net::ProtocolRegistry registry_;
    engine::net::ProtocolCheck check_;
    std::map<std::uint32_t, engine::net::Transport> transports_;
    std::map<std::uint32_t, std::uint64_t> replication_digests_;

    std::unique_ptr<sim_harness::HeadlessSim> sim_;
    GameOptions options_;
    std::map<std::uint32_t, engine::Entity> characters_;
    std::map<std::uint32_t, std::vector<sim_harness::BotBinding>> bots_;
    std::map<std::uint32_t, ReplicationServer> replication_;
    std::map<engine::Entity, zandrel_world_data::movement::MovementVelocity> movers_;
    std::uint64_t next_actor_ = 1;
    int join_requests_ = 0;
    std::vector<Bytes> join_records_;
    std::map<std::uint32_t, ClientInputLog> input_logs_;
    std::deque<ReceivedTickInput> pending_inputs_;
    std::uint32_t game_tick_ = 0;
    bool replication_paused_ = false;
    bool drop_[2] = {false, false};
    bool hold_[2] = {false, false};
    std::map<std::uint32_t, std::deque<Bytes>> held_[2];
};

}  // namespace test_peer

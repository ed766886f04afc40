// The server's side of replication for one client: what the client holds of each entity, the update and
// the mutate of a snapshot, and the acknowledgements that settle what a mutate carried.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "engine/net/client.hpp"

namespace test_peer {

// The acknowledgement message: two bytes per index, least significant first; an odd length is refused.
engine::Result<std::vector<std::uint16_t>, std::string> decode_ack(engine::ByteSpan bytes);

struct Snapshot {
    std::optional<engine::Bytes> update;
    std::optional<engine::Bytes> mutate;
};

class ReplicationServer {
  public:
    // `client_id` decides the role: controlled where PlayerOwner names it, interpolated elsewhere.
    explicit ReplicationServer(std::uint64_t client_id) : client_id_(client_id) {}

    // Compares the world with what the client holds and builds this tick's messages.
    Snapshot build(const engine::World& world, std::span<const engine::net::ReplicationFunction> functions,
                   std::uint32_t tick);
    // Settles what the acknowledged mutates carried; unknown indices are ignored.
    void acknowledge(std::span<const std::uint16_t> indices);

    std::size_t in_flight() const { return in_flight_.size(); }
    // Bytes this state keeps per entity the client holds (for the benchmark's report).
    std::size_t held_bytes() const;

  private:
    struct Held {
        bool present = false;
        engine::Bytes acked;
        std::uint32_t acked_tick = 0;
        // The last value sent: a value that went back to the acknowledged one while another was on its
        // way must be sent too, or the client keeps the one in flight.
        engine::Bytes sent;
    };
    struct Sent {
        engine::Entity entity;
        std::uint16_t function = 0;
        engine::Bytes value;
    };
    struct InFlight {
        std::uint32_t tick = 0;
        std::vector<Sent> values;
    };
    static constexpr std::size_t max_in_flight = 4096;

    std::uint64_t client_id_;
    std::map<engine::Entity, std::vector<Held>> entities_;
    std::map<std::uint16_t, InFlight> in_flight_;
    std::vector<std::uint16_t> flight_order_;
    std::uint16_t next_index_ = 0;
    std::optional<std::uint32_t> last_update_tick_;
};

// The role byte for a character owned by `owner`, as seen by `client_id`.
std::uint8_t role_for(std::uint64_t owner, std::uint64_t client_id);

}  // namespace test_peer

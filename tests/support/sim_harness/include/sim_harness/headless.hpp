// A headless application running the shared fixed tick in the server's or the client's form over the
// embedded data, a spawn function that equips a character as the server does, and the tick driver, which
// also snapshots, restores and hashes everything a tick reads and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "sim_harness/embedded.hpp"
#include "sim_harness/state.hpp"
#include "zandrel_network/tick_input.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/movement.hpp"

namespace sim_harness {

enum class Form : std::uint8_t {
    Authoritative,  // the server's tick: separation and strike and beam damage included
    Predicting,     // the client's tick
};

struct SimOptions {
    // Where the dead come back; the client's layout is a single point at the origin.
    std::vector<zandrel_world_data::movement::WorldPosition> spawn_points{{0.0f, 0.0f}};
};

// On the Overworld: the character stands at the centre of the tile under `position`.
struct OverworldPlacement {
    zandrel_world_data::movement::WorldPosition position{};
};

// In the arena of `slot`, built from Overworld room (room_x, room_y) unless that slot already holds an
// arena. Without a position the character stands on open ground chosen from its actor id.
struct ArenaPlacement {
    std::uint16_t slot = 0;
    std::uint16_t room_x = 0;
    std::uint16_t room_y = 0;
    std::optional<zandrel_world_data::movement::WorldPosition> position{};
};

struct CharacterSpawn {
    std::string character;  // asset key: "hammerer", "mage", "zafire", "sorcerer", …
    std::uint64_t actor_id = 0;
    std::uint64_t owner = 0;
    std::uint8_t team = 0;
    std::variant<OverworldPlacement, ArenaPlacement> placement{};
    // A character this side only shows (a client's remote characters): everything the server replicates,
    // but no intents and no input.
    bool remote = false;
};

class HeadlessSim {
  public:
    static engine::Result<std::unique_ptr<HeadlessSim>, HarnessError> create(Form form,
                                                                             SimOptions options = {});
    ~HeadlessSim();
    HeadlessSim(const HeadlessSim&) = delete;
    HeadlessSim& operator=(const HeadlessSim&) = delete;

    engine::App& app() { return app_; }
    engine::World& world() { return app_.world(); }
    const engine::World& world() const { return const_cast<engine::App&>(app_).world(); }
    Form form() const { return form_; }
    std::uint32_t ticks_per_second() const { return ticks_per_second_; }
    const EmbeddedData& data() const { return *data_; }

    // A living character with every component the server gives it: identity, team, mass, abilities,
    // subworld and grid mover or arena, camera and vision, life, stamina, run, dash, status, health and
    // attack states, and (unless remote) the ten intents with the networking layer's input state. Fails for a
    // character the content does not know and for an arena position outside its slot.
    engine::Result<engine::Entity, HarnessError> spawn_character(const CharacterSpawn& spawn);

    // An Ankh with `link` on the centre of the Overworld tile under `position`.
    engine::Entity spawn_ankh(std::uint32_t link, zandrel_world_data::movement::WorldPosition position);

    // The input of `character` for the next tick (ignored for a character without an input state).
    void set_input(engine::Entity character, const zandrel_world_data::input::PlayerInput& input);

    // One frame with one fixed tick: begin_frame, then tick.
    void step();
    // The start of a frame: the message buffers turn over.
    void begin_frame();
    // The fixed schedules once, as the frame's new tick.
    void tick();
    // The fixed schedules once with the rollback flag set, as the networking layer replays a tick.
    void replay_tick();

    // What the tick reads and writes, with its change marks; see state.hpp.
    const StateTables& tables() const { return *tables_; }
    WorldSnapshot capture() const;
    engine::Result<void, HarnessError> restore(const WorldSnapshot& snapshot);
    // Digest of the state after the last tick, including the messages that tick wrote.
    std::uint64_t state_hash() const;
    // The messages of the last tick, per tracked message type (ids into the world's buffers).
    const std::vector<MessageSpan>& last_tick_messages() const { return last_tick_messages_; }

  private:
    HeadlessSim(Form form, const EmbeddedData& data);
    void run_fixed();

    engine::App app_;
    Form form_;
    const EmbeddedData* data_;
    std::uint32_t ticks_per_second_ = 0;
    std::unique_ptr<StateTables> tables_;
    std::vector<MessageSpan> last_tick_messages_;
};

// The first place where the state of two simulations differs after their last ticks: entities,
// components (value or change marks), resources, the messages of the last tick, the world's change tick
// and the schedules' change memory, in that order. Nothing when they agree.
std::optional<Difference> first_difference(const HeadlessSim& a, const HeadlessSim& b);

}  // namespace sim_harness

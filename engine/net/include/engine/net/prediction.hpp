// Client-side prediction with rollback: per-tick histories of the predicted components on controlled
// entities, the store of what the server confirmed, and the once-per-frame check that resets to the
// server's values and replays the fixed schedules up to the present tick when the two disagree.
//
// A replay restores components and the fixed tick, nothing else: neither messages nor `Local<T>` state go
// back. That holds because no system outside the fixed schedules reads a simulation message, and the
// simulation's `Local`s hold scratch only, never state carried from one tick to the next.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/ecs/fwd.hpp"
#include "engine/net/replication_receive.hpp"
#include "engine/net/session_settings.hpp"
#include "engine/net/timeline.hpp"

namespace engine::net {

// How far back a confirmation may lead to a replay; an older one resets without replaying.
inline constexpr std::uint32_t default_max_rollback_ticks = 20;

// Pre-update steps the game orders against: the rollback check and replay, then the end of rollback,
// where corrections are exposed.
enum class RollbackSet { Check, EndRollback };

// One predicted component at the end of one tick: its value, or absent.
struct HistorySlot {
    std::uint32_t tick = 0;
    bool recorded = false;
    ErasedValue value;  // empty: the component was absent
};

// On a predicted entity: per predicted function, the current tick and the ones before it, as far as a
// replay can reach.
struct PredictionHistory {
    static constexpr std::size_t capacity = default_max_rollback_ticks + 1;
    struct Component {
        std::uint16_t function = 0;
        std::array<HistorySlot, capacity> slots{};
    };
    std::vector<Component> components;  // by function index, one per predicted function met

    const HistorySlot* at(std::uint16_t function, std::uint32_t tick) const;
    void record(std::uint16_t function, std::uint32_t tick, ErasedValue value);
    void clear() { components.clear(); }
};

// On a predicted entity: the newest value the server confirmed of each predicted component, and the
// confirmation tick the rollback check has looked at last.
struct ConfirmedStore {
    struct Value {
        std::uint16_t function = 0;
        ErasedValue value;
    };
    std::vector<Value> values;  // one per function, in order of first arrival
    std::optional<std::uint32_t> checked_tick;

    const ErasedValue* find(std::uint16_t function) const;
    void put(std::uint16_t function, ErasedValue value);
};

// On a rolled-back entity: its visually corrected component (the position) as drawn before the rollback,
// until the end-of-rollback step has turned it into a correction.
struct DrawnBeforeRollback {
    std::uint16_t function = 0;
    ErasedValue value;
};

// Loads the input recorded for a tick into the entities' input state before that tick is replayed.
struct RollbackInputLoaders {
    std::vector<std::function<void(World& world, std::uint32_t tick)>> loaders;
};

// Makes replays play the inputs of type T that were recorded per tick; a tick without a record keeps
// the input state as it is (the last known).
template <class T>
void add_rollback_input(World& world) {
    if (!world.has_resource<RollbackInputLoaders>()) world.init_resource<RollbackInputLoaders>();
    world.resource<RollbackInputLoaders>()->loaders.push_back([](World& w, std::uint32_t tick) {
        for (auto [history, state] : w.query<const InputHistory<T>&, Mut<ActionState<T>>>())
            if (auto recorded = history.at(tick)) state->value = *recorded;
    });
}

// What one rollback check did, for tests and statistics.
struct RollbackStats {
    std::uint64_t rollbacks = 0;       // replays
    std::uint64_t resets = 0;          // too old to replay: reset to the server's values
    std::uint64_t replayed_ticks = 0;  // over all replays
    std::uint32_t last_replay_ticks = 0;
};

// Records the histories at the end of every fixed tick and, once per frame after receive, checks the
// newest confirmation and rolls back. Part of the layer's client plugins, which add it after receive.
struct PredictionPlugin {
    void build(App& app) const;
};

// The write route of predicted and interpolated functions: a predicted entity's value goes to its
// confirmed store (and onto the entity while unsynced or when it lacks the component), an interpolated
// entity's into its confirmed history, anything else onto the entity. An empty value is a removal.
void write_confirmed(World& world, std::uint16_t function, Entity entity, const ErasedValue& value,
                     std::uint32_t tick);

// The input timeline snapped: recorded predictions belong to ticks that no longer line up.
void drop_prediction_history(World& world);

// The check and replay alone, as the plugin's pre-update system runs it.
void check_rollback(World& world);

}  // namespace engine::net

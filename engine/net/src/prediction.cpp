// The prediction histories, the confirmed store, the rollback check and the replay.
#include "engine/net/prediction.hpp"

#include <algorithm>

#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"
#include "engine/net/interpolation.hpp"

namespace engine::net {
namespace {

// Keeps locally predicted entities in line with the server. After each fixed tick the predicted
// components are recorded in a ring of slots keyed by tick, while write_confirmed() files server
// values in a store, in the interpolation history or on the entity itself. check_rollback() then
// compares each new confirmation with the record of the same tick and, where they differ, puts the
// server's values back and runs the fixed ticks again up to the present. The tick count in
// FixedTime ties these steps together, and without a synced input timeline no comparison takes
// place.
bool input_timeline_synced(const World& world) {
    const auto* sync = world.resource<InputTimelineSync>();
    return sync && sync->synced;
}

// The count is cut to 32 bits and may wrap, so ticks are ordered with tick_difference() and not
// with a plain less-than.
std::uint32_t current_tick(const World& world) {
    const auto* fixed = world.resource<FixedTime>();
    return fixed ? static_cast<std::uint32_t>(fixed->tick_count()) : 0;
}

// The value of `function` on the entity now, as an owned copy; empty when absent.
ErasedValue current_value(const World& world, const ReplicationFunction& f, Entity e) {
    const void* v = f.fns->get(world, e);
    return v ? f.fns->clone(v) : ErasedValue{};
}

// Two empty values agree, since the component is absent on both sides; one empty value is a
// difference. A function without an equal callback never matches a present value, so each check of
// such a value leads to a replay.
bool same_value(const ReplicationFunction& f, const ErasedValue& a, const ErasedValue& b) {
    if (!a || !b) return !a && !b;
    return f.fns->equal && f.fns->equal(a.data(), b.data());
}

// An empty value stands for absence, so putting it removes the component if the entity has it.
void put_value(World& world, const ReplicationFunction& f, Entity e, const ErasedValue& v) {
    if (v) {
        f.fns->insert(world, e, v.data());
    } else if (f.fns->get(world, e)) {
        f.fns->remove(world, e);
    }
}

// End of every fixed tick, replayed ones included: the predicted components as the tick left them. A
// value equal to the one recorded for the tick before shares that record: most components stand still
// from tick to tick, and a replay then costs no copies.
void record_prediction_history(World& world) {
    const auto& functions = world.resource<NetProtocol>()->replication;
    const std::uint32_t tick = current_tick(world);
    std::vector<Entity> predicted;
    // The list is complete before any history is inserted, so entities do not gain components
    // while the query is being walked.
    for (auto [e] : world.query<Entity, With<Predicted>>()) predicted.push_back(e);
    for (const Entity e : predicted) {
        if (!world.has<PredictionHistory>(e)) world.insert(e, PredictionHistory{});
        PredictionHistory& history = world.get_mut<PredictionHistory>(e).unmarked();
        if (history.components.empty())
            for (std::size_t i = 0; i < functions.size(); ++i)
                if (functions[i].predicted) history.components.push_back({static_cast<std::uint16_t>(i), {}});
        for (PredictionHistory::Component& c : history.components) {
            const ReplicationFunction& f = functions[c.function];
            const void* now = f.fns->get(world, e);
            // The stored tick tells whether a slot is current. With a capacity of 64, tick 130
            // writes slot 2 and looks at slot 1, which is used only if it still says 129 and not
            // 65 from the lap before.
            const HistorySlot& before = c.slots[(tick - 1) % PredictionHistory::capacity];
            HistorySlot& slot = c.slots[tick % PredictionHistory::capacity];
            slot.tick = tick;
            slot.recorded = true;
            // Absence is recorded too, as an empty value in a recorded slot, which keeps it apart
            // from a tick that was never recorded.
            if (!now) {
                slot.value = {};
            } else if (before.recorded && before.tick == tick - 1 && before.value && f.fns->equal &&
                       f.fns->equal(before.value.data(), now)) {
                slot.value = before.value;
            } else {
                slot.value = f.fns->clone(now);
            }
        }
    }
}

// What a predicted entity's newest confirmation asks for.
enum class Verdict { Agree, Replay, Reset };

// Compares with what was predicted for the confirmed tick, not with the present value, which is
// normally some ticks ahead. With now at 100 and a window of 8, a confirmation for 95 is compared,
// while 91 (age 9) and 101 (age -1) give Reset.
Verdict judge(const World& world, Entity e, const ConfirmedStore& store, std::uint32_t confirmed,
              std::uint32_t now, const PredictionSettings& settings) {
    const auto& functions = world.resource<NetProtocol>()->replication;
    const std::int32_t age = tick_difference(now, confirmed);
    // A confirmation from beyond the replay window, or from a tick not simulated yet, is taken as it is.
    if (age < 0 || static_cast<std::uint32_t>(age) > settings.max_rollback_ticks) return Verdict::Reset;
    if (!settings.rollback_only_on_difference) return Verdict::Replay;
    const auto* history = world.get<PredictionHistory>(e);
    for (const ConfirmedStore::Value& c : store.values) {
        const HistorySlot* slot = history ? history->at(c.function, confirmed) : nullptr;
        // Nothing predicted for that tick (prediction has only just begun): the server's word stands.
        if (!slot) return Verdict::Replay;
        if (!same_value(functions[c.function], slot->value, c.value)) return Verdict::Replay;
    }
    return Verdict::Agree;
}

// Must run before the entity is reset, because it copies the present value. Only one component is
// kept per entity: the first in the protocol's order that is predicted, has a visual correction
// and is present.
void remember_drawn(World& world, Entity e) {
    const auto& functions = world.resource<NetProtocol>()->replication;
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (!functions[i].visual_correction || !functions[i].predicted) continue;
        // A second rollback before the end step keeps the first drawn value: that one was on screen.
        if (world.has<DrawnBeforeRollback>(e)) continue;
        if (ErasedValue v = current_value(world, functions[i], e))
            world.insert(e, DrawnBeforeRollback{static_cast<std::uint16_t>(i), std::move(v)});
    }
}

// Only components in the store are touched; a predicted component the server has not confirmed
// keeps its present value.
void reset_to_confirmed(World& world, Entity e, const ConfirmedStore& store) {
    const auto& functions = world.resource<NetProtocol>()->replication;
    for (const ConfirmedStore::Value& c : store.values) put_value(world, functions[c.function], e, c.value);
}

// The entity's predicted components as they were at the end of `tick`, where the history has them.
void reset_to_history(World& world, Entity e, std::uint32_t tick) {
    const auto* history = world.get<PredictionHistory>(e);
    if (!history) return;
    const auto& functions = world.resource<NetProtocol>()->replication;
    // Values are copied out first because putting them may insert or remove components, after
    // which the history pointer might no longer hold.
    std::vector<std::pair<std::uint16_t, ErasedValue>> values;
    for (const auto& c : history->components)
        if (const HistorySlot* slot = history->at(c.function, tick))
            values.emplace_back(c.function, slot->value);
    for (const auto& [function, value] : values) put_value(world, functions[function], e, value);
}

// Expects the world as it was at the end of `from`, so the first tick run is the one after: from
// 97 to 100 it runs 98, 99 and 100, and with `from` equal to `now` it runs none. The resources
// Rollback and FixedTime must exist; input loaders are optional.
void replay(World& world, std::uint32_t from, std::uint32_t now) {
    world.resource<Rollback>()->active = true;
    const auto* loaders = world.resource<RollbackInputLoaders>();
    // The signed difference carries the loop over the wrap: from 4294967294 to 1 it runs
    // 4294967295, 0 and 1.
    for (std::uint32_t tick = from + 1; tick_difference(tick, now) <= 0; ++tick) {
        // The tick is set before the inputs load and the systems run, so that the history records
        // each result under the replayed tick.
        world.resource<FixedTime>()->set_tick_count(tick);
        if (loaders)
            for (const auto& load : loaders->loaders) load(world, tick);
        run_fixed_main(world);
    }
    world.resource<FixedTime>()->set_tick_count(now);
    world.resource<Rollback>()->active = false;
}

}  // namespace

// Null means that tick has no record, either because it was never made or because a later lap
// overwrote it. A slot with an empty value means the component was absent then.
const HistorySlot* PredictionHistory::at(std::uint16_t function, std::uint32_t tick) const {
    for (const Component& c : components) {
        if (c.function != function) continue;
        const HistorySlot& slot = c.slots[tick % capacity];
        return slot.recorded && slot.tick == tick ? &slot : nullptr;
    }
    return nullptr;
}

void PredictionHistory::record(std::uint16_t function, std::uint32_t tick, ErasedValue value) {
    auto it = std::find_if(components.begin(), components.end(),
                           [&](const Component& c) { return c.function == function; });
    if (it == components.end()) {
        components.push_back({function, {}});
        // push_back may move the elements, so the iterator is taken anew.
        it = components.end() - 1;
    }
    it->slots[tick % capacity] = {tick, true, std::move(value)};
}

// Null means the server has confirmed nothing for this function; a pointer to an empty value means
// it confirmed the absence.
const ErasedValue* ConfirmedStore::find(std::uint16_t function) const {
    for (const Value& v : values)
        if (v.function == function) return &v.value;
    return nullptr;
}

// Holds one value per function, the last one put. No tick is compared here, so the order of calls
// decides which value stays.
void ConfirmedStore::put(std::uint16_t function, ErasedValue value) {
    for (Value& v : values)
        if (v.function == function) {
            v.value = std::move(value);
            return;
        }
    values.push_back({function, std::move(value)});
}

// Looks up the function and the entity's markers, then passes them on. `function` must be a valid
// index into the protocol's replication table.
void write_confirmed(World& world, std::uint16_t function, Entity e, const ErasedValue& value,
                     std::uint32_t tick) {
    if (!world.alive(e)) return;
    write_confirmed(world, world.resource<NetProtocol>()->replication[function], function,
                    {e, tick, world.has<Predicted>(e), world.has<Interpolated>(e)}, value);
}

void write_confirmed(World& world, const ReplicationFunction& f, std::uint16_t function,
                     const ReceiveTarget& target, const ErasedValue& value) {
    const Entity e = target.entity;
    if (!world.alive(e)) return;
    switch (target.destination(f)) {
        case ConfirmedDestination::Store:
            if (!world.has<ConfirmedStore>(e)) world.insert(e, ConfirmedStore{});
            // With a synced timeline, a component already on the entity is left alone until
            // check_rollback() has judged the stored value. A confirmed removal waits for that as
            // well.
            world.get_mut<ConfirmedStore>(e).unmarked().put(function, value);
            // Unsynced there is no prediction to protect; a component the entity lacks is needed at once.
            if (!input_timeline_synced(world) || (value && !f.fns->get(world, e)))
                put_value(world, f, e, value);
            return;
        case ConfirmedDestination::History:
            record_interpolated(world, f, function, e, value, target.tick);
            return;
        case ConfirmedDestination::Entity:
            put_value(world, f, e, value);
            return;
    }
}

// Only the records go; the PredictionHistory component stays on the entity and fills again from
// the next recorded tick.
void drop_prediction_history(World& world) {
    for (auto [history] : world.query<Mut<PredictionHistory>>()) history.unmarked().clear();
}

// Works in three steps: collect the confirmations not yet looked at, judge each and reset where
// needed, then replay once for all of them from the oldest tick that asked for it.
void check_rollback(World& world) {
    const auto* settings_res = world.resource<PredictionSettings>();
    const PredictionSettings settings = settings_res ? *settings_res : PredictionSettings{};
    if (!world.has_resource<RollbackStats>()) world.init_resource<RollbackStats>();
    const std::uint32_t now = current_tick(world);
    const bool synced = input_timeline_synced(world);

    struct Pending {
        Entity entity;
        std::uint32_t confirmed = 0;
    };
    std::vector<Pending> replays;
    std::vector<Entity> predicted;
    for (auto [e] : world.query<Entity, With<Predicted>>()) predicted.push_back(e);
    // checked_tick holds the confirmed tick last examined, so an unchanged confirmation is not
    // judged again on the next run.
    for (auto [e, store, confirmed] :
         world.query<Entity, const ConfirmedStore&, const ConfirmedTick&, With<Predicted>>())
        if (store.checked_tick != confirmed.tick) replays.push_back({e, confirmed.tick});

    std::optional<std::uint32_t> from;
    for (const Pending& p : replays) {
        ConfirmedStore& store = world.get_mut<ConfirmedStore>(p.entity).unmarked();
        // Set before the sync test, so confirmations that came in while unsynced are not judged
        // later against a history that never matched them.
        store.checked_tick = p.confirmed;
        // Unsynced, values were taken as they came and there is no prediction to check.
        if (!synced) continue;
        // Resetting inserts other components only, so the store stays where it is meanwhile.
        const ConfirmedStore& snapshot = store;
        switch (judge(world, p.entity, snapshot, p.confirmed, now, settings)) {
            case Verdict::Agree:
                break;
            case Verdict::Reset:
                remember_drawn(world, p.entity);
                reset_to_confirmed(world, p.entity, snapshot);
                // The old predictions no longer lead to the present state. With them cleared,
                // reset_to_history() finds nothing for this entity and leaves the confirmed values
                // in place if another entity causes a replay.
                if (auto history = world.get_mut<PredictionHistory>(p.entity)) history.unmarked().clear();
                ++world.resource<RollbackStats>()->resets;
                break;
            case Verdict::Replay:
                remember_drawn(world, p.entity);
                reset_to_confirmed(world, p.entity, snapshot);
                // The oldest tick wins: with confirmations for 97 and 95 both asking for a replay,
                // it starts from 95.
                if (!from || tick_difference(p.confirmed, *from) < 0) from = p.confirmed;
                break;
        }
    }
    if (!from) return;
    // Every other predicted entity goes back to its own prediction of that tick, so the replay starts from
    // one consistent moment.
    for (const Entity e : predicted) {
        const bool replayed = std::any_of(replays.begin(), replays.end(), [&](const Pending& p) {
            return p.entity == e && p.confirmed == *from;
        });
        if (!replayed) reset_to_history(world, e, *from);
    }
    // Cannot be negative, because judge() answers Replay only for ages from 0 to the window's
    // limit. With now at 100 and a start at 95 it is 5, the number of ticks replay() runs.
    const std::uint32_t ticks = static_cast<std::uint32_t>(tick_difference(now, *from));
    replay(world, *from, now);
    // Looked up after the replay, so that no pointer to the resource is held while the simulation
    // runs.
    auto* stats = world.resource<RollbackStats>();
    ++stats->rollbacks;
    stats->replayed_ticks += ticks;
    stats->last_replay_ticks = ticks;
}

// Recording sits in the fixed schedule, so the ticks that replay() runs are recorded as well and
// overwrite the mistaken predictions. The check runs in PreUpdate, with its set ordered before
// EndRollback.
void PredictionPlugin::build(App& app) const {
    app.init_resource<RollbackStats>();
    app.configure_sets(PreUpdate, chain(RollbackSet::Check, RollbackSet::EndRollback));
    app.add_systems(PreUpdate, system(&check_rollback).named("check_rollback").in_set(RollbackSet::Check));
    app.add_systems(FixedPostUpdate, system(&record_prediction_history).named("record_prediction_history"));
}

}  // namespace engine::net

// The confirmed histories of interpolated entities and the per-frame placement between their samples.
#include "engine/net/interpolation.hpp"

#include <algorithm>

#include "engine/ecs/ecs.hpp"
#include "engine/net/client.hpp"

namespace engine::net {
namespace {

// A sample and the entry it came from.
struct SourcedSample {
    // Its value pointer refers to data owned by a history entry, so it must not be used after that
    // history changes.
    ConfirmedSample sample;
    // For an unchanged mark this is the index of the mark, not of the value it repeats, so that
    // drop_before() can cut the history exactly at this sample.
    std::size_t entry = 0;
};

// Turns entries into samples in tick order, with each unchanged mark repeating the value before
// it. Value at 10, mark at 12, removal at 15, mark at 16 and value at 20 give samples at 10, 12
// and 20; the one at 12 points to the data of the one at 10.
void fill_samples(const ConfirmedHistory::Component& history, std::vector<SourcedSample>& out) {
    out.clear();
    const ConfirmedEntry* last = nullptr;  // the latest entry that is not an unchanged mark
    for (std::size_t i = 0; i < history.entries.size(); ++i) {
        const ConfirmedEntry& e = history.entries[i];
        if (e.kind == ConfirmedEntry::Kind::Unchanged) {
            // A mark after a removal, or with nothing before it, has no value to repeat and gives
            // no sample.
            if (last && last->kind == ConfirmedEntry::Kind::Value)
                out.push_back({{e.tick, last->value.data()}, i});
            continue;
        }
        last = &e;
        if (e.kind == ConfirmedEntry::Kind::Value) out.push_back({{e.tick, e.value.data()}, i});
    }
}

// Drops the entries before `from`. A mark left first would lose the value it stands for, so it takes
// that value over.
void drop_before(std::vector<ConfirmedEntry>& entries, std::size_t from) {
    if (from == 0 || from > entries.size()) return;
    if (from < entries.size() && entries[from].kind == ConfirmedEntry::Kind::Unchanged) {
        // Walks back over earlier marks to the entry they all repeat. If that is a removal, or
        // there is none, the mark stays as it is.
        for (std::size_t j = from; j-- > 0;) {
            if (entries[j].kind == ConfirmedEntry::Kind::Unchanged) continue;
            if (entries[j].kind == ConfirmedEntry::Kind::Value) {
                entries[from].kind = ConfirmedEntry::Kind::Value;
                entries[from].value = entries[j].value;
            }
            break;
        }
    }
    // Runs after the value was copied forward, since it destroys the entry that held it. With from
    // equal to the size, it empties the history.
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(from));
}

// Confirmations of the entity that did not carry the component: a removal when it is gone from the
// entity, an unchanged mark otherwise.
void mark_confirmations(World& world, const std::vector<ReplicationFunction>& functions) {
    for (auto [e, history, confirmed] :
         world.query<Entity, Mut<ConfirmedHistory>, const ConfirmedTick&, With<Interpolated>>()) {
        for (ConfirmedHistory::Component& c : history.unmarked().components) {
            // Only a confirmation newer than the last entry adds something; at an equal tick the
            // component's own entry already stands.
            if (c.entries.empty() || tick_difference(confirmed.tick, c.entries.back().tick) <= 0) continue;
            const bool present = functions[c.function].fns->get(world, e) != nullptr;
            // One removal is enough: later confirmations without the component would only repeat
            // it.
            if (!present && c.entries.back().kind == ConfirmedEntry::Kind::Removal) continue;
            // Adding inside this loop is possible because the function is already listed: add()
            // extends that component's entries and leaves the components vector itself alone.
            history.unmarked().add(c.function,
                                   {confirmed.tick,
                                    present ? ConfirmedEntry::Kind::Unchanged : ConfirmedEntry::Kind::Removal,
                                    {}});
        }
    }
}

// The history of a live entity, made on its first confirmation.
ConfirmedHistory& history_of(World& world, Entity entity) {
    if (auto* histories = world.column_if<ConfirmedHistory>(); histories && histories->has(entity.index))
        return histories->at(entity.index);
    world.insert(entity, ConfirmedHistory{});
    return world.column_if<ConfirmedHistory>()->at(entity.index);
}

}  // namespace

// The pointer refers into components, so it can dangle once add() appends another component.
const ConfirmedHistory::Component* ConfirmedHistory::of(std::uint16_t function) const {
    for (const Component& c : components)
        if (c.function == function) return &c;
    return nullptr;
}

// Keeps each component's entries in tick order with one entry per tick, whatever order they arrive
// in, and at most max_entries of them.
void ConfirmedHistory::add(std::uint16_t function, ConfirmedEntry entry) {
    auto it = std::find_if(components.begin(), components.end(),
                           [&](const Component& c) { return c.function == function; });
    if (it == components.end()) {
        components.push_back({function, {}});
        it = components.end() - 1;
    }
    auto& entries = it->entries;
    // Confirmations mostly arrive in tick order: the new one goes last.
    if (entries.empty() || tick_difference(entries.back().tick, entry.tick) < 0) {
        entries.push_back(std::move(entry));
        if (entries.size() > max_entries) drop_before(entries, entries.size() - max_entries);
        return;
    }
    // Searches from the back for the last entry not newer than the new one; base() then gives the
    // position just after it. With ticks 10, 14 and 20, a new 16 lands before 20, while a new 14
    // finds the old 14 at at - 1 and replaces it.
    auto at = std::find_if(entries.rbegin(), entries.rend(), [&](const ConfirmedEntry& e) {
                  return tick_difference(e.tick, entry.tick) <= 0;
              }).base();
    if (at != entries.begin() && (at - 1)->tick == entry.tick) {
        *(at - 1) = std::move(entry);
    } else {
        entries.insert(at, std::move(entry));
    }
    if (entries.size() > max_entries) drop_before(entries, entries.size() - max_entries);
}

// The samples point into the given history and do not own their values.
std::vector<ConfirmedSample> confirmed_samples(const ConfirmedHistory::Component& history) {
    std::vector<SourcedSample> sourced;
    fill_samples(history, sourced);
    std::vector<ConfirmedSample> out;
    for (const SourcedSample& s : sourced) out.push_back(s.sample);
    return out;
}

// Finds the two newest samples without building the whole list. Removals are skipped, not treated
// as an end: value at 10, removal at 12 and value at 14 give 14 as newer and 10 as older.
NewestSamples newest_samples(const ConfirmedHistory::Component& history) {
    NewestSamples out;
    const ConfirmedEntry* source = nullptr;  // the value an unchanged mark stands for, once found
    // From the newest entry back; a mark's value is the latest value entry before it, if no removal
    // intervenes.
    std::optional<ConfirmedSample> found[2];
    int n = 0;
    const auto& entries = history.entries;
    for (std::size_t i = entries.size(); i-- > 0 && n < 2;) {
        const ConfirmedEntry& e = entries[i];
        if (e.kind == ConfirmedEntry::Kind::Value) {
            found[n++] = ConfirmedSample{e.tick, e.value.data()};
            continue;
        }
        if (e.kind == ConfirmedEntry::Kind::Removal) continue;
        source = nullptr;
        for (std::size_t j = i; j-- > 0;) {
            if (entries[j].kind == ConfirmedEntry::Kind::Unchanged) continue;
            if (entries[j].kind == ConfirmedEntry::Kind::Value) source = &entries[j];
            break;
        }
        if (source) found[n++] = ConfirmedSample{e.tick, source->value.data()};
    }
    if (n >= 1) out.newer = found[0];
    if (n >= 2) out.older = found[1];
    return out;
}

void record_interpolated(World& world, std::uint16_t function, Entity entity, const ErasedValue& value,
                         std::uint32_t tick) {
    if (!world.alive(entity)) return;
    record_interpolated(world, world.resource<NetProtocol>()->replication[function], function, entity, value,
                        tick);
}

// An empty value means removal. The entity must be alive here; the overload above checks that
// first.
void record_interpolated(World& world, const ReplicationFunction& f, std::uint16_t function, Entity entity,
                         const ErasedValue& value, std::uint32_t tick) {
    if (!value) {
        history_of(world, entity).add(function, {tick, ConfirmedEntry::Kind::Removal, {}});
        // A removal takes effect at once and does not wait for the interpolation time to reach its
        // tick.
        if (f.fns->get(world, entity)) f.fns->remove(world, entity);
        return;
    }
    history_of(world, entity).add(function, {tick, ConfirmedEntry::Kind::Value, value});
    // Only the first value is inserted directly, so that the component exists. Later ones go to
    // the history alone, and interpolate_confirmed() places them.
    if (!f.fns->get(world, entity)) f.fns->insert(world, entity, value.data());
}

// Records the value only; the component on the entity is left untouched.
void add_confirmed_value(World& world, std::uint16_t function, const ReceiveTarget& target,
                         ErasedValue value) {
    if (!world.alive(target.entity)) return;
    history_of(world, target.entity)
        .add(function, {target.tick, ConfirmedEntry::Kind::Value, std::move(value)});
}

void interpolate_confirmed(World& world) {
    const auto& functions = world.resource<NetProtocol>()->replication;
    // Must come before sampling, so that a component confirmed as unchanged has a sample at the
    // newest confirmed tick and holds its value until then.
    mark_confirmations(world, functions);
    const auto* timeline = world.resource<InterpolationTimeline>();
    const bool synced = timeline && timeline->synced;

    // Entities are collected first because the loop below inserts components, which should not
    // happen while a query is being iterated.
    std::vector<Entity> entities;
    for (auto [e] : world.query<Entity, With<Interpolated>, With<ConfirmedHistory>>()) entities.push_back(e);
    std::vector<SourcedSample> samples;
    for (const Entity e : entities) {
        ConfirmedHistory& history = world.get_mut<ConfirmedHistory>(e).unmarked();
        for (std::size_t ci = 0; ci < history.components.size(); ++ci) {
            ConfirmedHistory::Component& c = history.components[ci];
            const ReplicationFunction& f = functions[c.function];
            // If the newest entry is a removal, inserting an older sample would bring the removed
            // component back.
            if (c.entries.empty() || c.entries.back().kind == ConfirmedEntry::Kind::Removal) continue;
            fill_samples(c, samples);
            if (samples.empty()) continue;
            // Without a synced timeline there is no time to place samples against, and without an
            // interpolate function nothing to blend with, so the newest value is used.
            if (!synced || !f.interpolate) {
                f.fns->insert(world, e, samples.back().sample.value);
                continue;
            }
            // Sample times relative to the interpolation time; `before` is the last at or before it.
            auto offset = [&](const SourcedSample& s) {
                // In ticks, negative for the past: with the timeline at tick 98 and fraction 0.25,
                // a sample at tick 100 has offset 1.75.
                return static_cast<double>(tick_difference(s.sample.tick, timeline->tick)) -
                       static_cast<double>(timeline->fraction);
            };
            std::size_t after = 0;
            while (after < samples.size() && offset(samples[after]) <= 0.0) ++after;
            std::size_t keep = 0;
            if (after == 0) {
                // All samples are still ahead, so the oldest is held and nothing before it is
                // needed.
                f.fns->insert(world, e, samples.front().sample.value);
            } else if (after == samples.size()) {
                // The time has passed every sample: the newest is held, not extrapolated, and the
                // last two stay in the history.
                f.fns->insert(world, e, samples.back().sample.value);
                keep = samples.size() >= 2 ? samples.size() - 2 : 0;
            } else {
                const SourcedSample& a = samples[after - 1];
                const SourcedSample& b = samples[after];
                const double span = offset(b) - offset(a);
                // The loop above leaves a at or before the time and b after it, so span is
                // positive and t lies between 0 and 1. Samples at 10 and 14 with the time at 11.5
                // give offsets -1.5 and 2.5, a span of 4 and t = 0.375.
                const auto t = static_cast<float>(-offset(a) / span);
                ErasedValue v = f.interpolate(a.sample.value, b.sample.value, t);
                f.fns->insert(world, e, v.data());
                // Sample a stays, as the next frame may still fall between a and b.
                keep = after - 1;
            }
            // Entries before the oldest sample still needed go.
            drop_before(c.entries, samples[keep].entry);
        }
    }
}

void InterpolationPlugin::build(App& app) const {
    app.init_resource<InterpolationTimeline>();
    app.add_systems(
        Update,
        system(&interpolate_confirmed).named("interpolate_confirmed").in_set(InterpolationSet::Interpolate));
}

}  // namespace engine::net

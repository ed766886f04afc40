// The tables of the tick's state and the snapshot, restore, digest and comparison built on them.
#include "sim_harness/state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "encoding.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_network/tick_input.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/status.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace sim_harness {

namespace {

namespace wd = zandrel_world_data;

// The schedules one tick runs; their systems' last-run ticks are the change memory a replay needs back.
constexpr std::array<engine::ScheduleLabel, 3> kFixedSchedules = {engine::FixedPreUpdate, engine::FixedUpdate,
                                                                  engine::FixedPostUpdate};

// Serves the `equal` entry of the resource tables. For the grid the non-template overload below is
// the better match, but it has to stay declared ahead of resource(): a later one in this namespace
// would not be found from inside that template.
template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}
// The grid has no == of its own; its cells compare as maps, whatever their bucket order.
bool same(const zandrel_simulation::WorldColliderGrid& a, const zandrel_simulation::WorldColliderGrid& b) {
    return a.bounds == b.bounds && a.cells == b.cells;
}

// Erases the type so that tables of different components share one function pointer type. `value`
// must point to a T; nothing checks it.
template <class T>
void encode_value(const void* value, Bytes& out) {
    encoding::put(out, *static_cast<const T*>(value));
}

// Registers T with the world and keeps the address of the entry it gets back, so that entry has to
// outlive the table.
template <class T>
ComponentTable component(engine::World& world) {
    return {&world.register_component<T>(), &encode_value<T>};
}

// Builds the type-erased access to one resource. The lambdas capture nothing, and the void
// pointers handed to them must come from a table of the same T.
template <class T>
ResourceTable resource() {
    ResourceTable t;
    t.name = engine::detail::type_name<T>();
    t.type = engine::detail::type_id<T>();
    // The copy is immutable and shared: a snapshot and the memo can hold the same one, and the
    // shared pointer still destroys it as a T. A missing resource gives null.
    t.copy = [](const engine::World& w) -> std::shared_ptr<const void> {
        const T* value = w.resource<T>();
        return value ? std::make_shared<const T>(*value) : nullptr;
    };
    // Overwrites a live value in place and inserts one only where the resource is missing. Change
    // marks are not handled here; restore() writes them afterwards.
    t.put_back = [](engine::World& w, const void* value) {
        if (T* live = w.resource<T>())
            *live = *static_cast<const T*>(value);
        else
            w.insert_resource(*static_cast<const T*>(value));
    };
    t.remove = [](engine::World& w) { w.remove_resource<T>(); };
    t.get = [](const engine::World& w) -> const void* { return w.resource<T>(); };
    t.equal = [](const void* a, const void* b) {
        return same(*static_cast<const T*>(a), *static_cast<const T*>(b));
    };
    t.encode = &encode_value<T>;
    return t;
}

template <class M>
MessageTable message() {
    // Messages are addressed by running ids, so a span of ids is enough to find the ones a tick
    // wrote.
    MessageTable t;
    t.name = engine::detail::type_name<M>();
    t.end_id = [](const engine::World& w) -> std::uint64_t {
        const engine::Messages<M>* m = w.messages<M>();
        return m ? m->end_id() : 0;
    };
    t.encode = [](const engine::World& w, MessageSpan span, Bytes& out) {
        const engine::Messages<M>* m = w.messages<M>();
        if (m == nullptr) return;
        // A span reaching back past the buffers' oldest message reads only what is still stored.
        const std::uint64_t begin = std::max(span.begin, m->oldest_id());
        // The count goes ahead of the messages. With a span of 5 to 9 and 7 as the oldest stored
        // id, it is 2 and ids 7 and 8 follow. If the whole span is gone, say 3 to 5, begin is 7
        // and end 5: the test keeps the unsigned subtraction from wrapping, writes 0, and the loop
        // does not run.
        const std::uint64_t end = std::min(span.end, m->end_id());
        encoding::put_u64(out, end > begin ? end - begin : 0);
        for (std::uint64_t id = begin; id < end; ++id) encoding::put(out, m->at_id(id));
    };
    return t;
}

const engine::ResourceBox* box_of(const engine::World& world, const ResourceTable& table) {
    return world.resource_box(table.type);
}

// A world without the schedule yields an empty list, so a snapshot still has one entry per label
// and restore() can index by position.
std::vector<engine::Tick> schedule_ticks(const engine::World& world, engine::ScheduleLabel label) {
    const engine::Schedule* schedule = world.find_schedule(label);
    return schedule ? schedule->last_run_ticks() : std::vector<engine::Tick>{};
}

std::string ticks_text(engine::Tick a, engine::Tick b) { return fmt::format("{} / {}", a, b); }

}  // namespace

// A null entity marks a difference that belongs to the world as a whole, such as a resource or the
// change tick, and leaves the entity out of the text.
std::string to_string(const Difference& d) {
    if (d.entity.is_null()) return fmt::format("{}: {}", d.part, d.detail);
    return fmt::format("{} of entity {}: {}", d.part, d.entity, d.detail);
}

// Walks the alive bitmap one set bit at a time; `bits &= bits - 1` clears the lowest one. Bits 0
// and 2 of word 1 give the indices 64 and 66. The result ascends by index, and restore() runs a
// binary search on it, so that order has to agree with the < of Entity.
std::vector<engine::Entity> alive_entities(const engine::World& world) {
    std::vector<engine::Entity> out;
    const std::uint64_t* words = world.alive_words();
    for (std::size_t w = 0; w < world.alive_word_count(); ++w) {
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
            const auto index =
                static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            out.push_back(world.entity_at(index));
        }
    }
    return out;
}

// The order of these lists is part of the format: snapshots store columns and resources by
// position, hash() writes them in this order and first_difference() reports the earliest one that
// differs. A snapshot therefore fits only tables with the same lists.
StateTables::StateTables(engine::World& world) {
    // Every component a character carries, in the order the replicated ones travel where that is known.
    components_ = {
        component<wd::identity::ActorId>(world),
        component<wd::identity::PlayerOwner>(world),
        component<wd::identity::SelectedCharacter>(world),
        component<wd::identity::TeamId>(world),
        component<wd::mass::CharacterMass>(world),
        component<wd::subworld::Ankh>(world),
        component<wd::subworld::ArenaInstance>(world),
        component<wd::portal::Portal>(world),
        component<wd::subworld::SubworldId>(world),
        component<wd::subworld::GridMover>(world),
        component<wd::movement::WorldPosition>(world),
        component<wd::movement::MovementDirection>(world),
        component<wd::movement::MovementVelocity>(world),
        component<wd::movement::BodyFacing>(world),
        component<wd::movement::StaminaState>(world),
        component<wd::movement::RunState>(world),
        component<wd::movement::DashState>(world),
        component<wd::combat::GazeDirection>(world),
        component<wd::combat::WeaponAimState>(world),
        component<wd::combat::HammerAttackState>(world),
        component<wd::combat::MageAttackState>(world),
        component<wd::combat::CharacterHealth>(world),
        component<wd::status::StatusEffectState>(world),
        component<wd::life::CharacterLifeState>(world),
        component<wd::life::DeathConfirmationState>(world),
        component<wd::life::RevivalState>(world),
        component<wd::life::RespawnState>(world),
        component<wd::jump::JumpState>(world),
        component<wd::portal::PortalState>(world),
        component<wd::jump::CameraRadius>(world),
        component<wd::jump::CameraFollow>(world),
        component<wd::jump::VisionRadius>(world),
        component<wd::jump::CanJump>(world),
        component<wd::jump::CanFly>(world),
        component<wd::jump::CanBlink>(world),
        component<wd::jump::CanTeleport>(world),
        component<wd::portal::CanPortal>(world),
        component<wd::input::MovementIntent>(world),
        component<wd::input::GazeIntent>(world),
        component<wd::input::AttackIntent>(world),
        component<wd::input::AttackSecondaryIntent>(world),
        component<wd::input::RunIntent>(world),
        component<wd::input::DashIntent>(world),
        component<wd::input::JumpIntent>(world),
        component<wd::input::FlyIntent>(world),
        component<wd::input::PortalIntent>(world),
        component<wd::input::DeathConfirmIntent>(world),
        component<zandrel_network::PlayerInputState>(world),
    };
    // The resources the tick rewrites; the rules and catalogs are read-only and stay out.
    resources_ = {
        resource<zandrel_subzandrel::jump::OccupiedTiles>(),
        resource<zandrel_subzandrel::jump::ReservedTiles>(),
        resource<zandrel_subworld04::Arenas>(),
        resource<zandrel_content::derived::WorldCollisionGeometryCatalog>(),
        resource<zandrel_simulation::WorldColliderGrid>(),
    };
    // The spans from message_marks() follow this order and are matched to it by position.
    messages_ = {
        message<zandrel_simulation::DamageDealt>(),
        message<zandrel_subzandrel::jump::JumpLanded>(),
        message<zandrel_subzandrel::movement::TileCollision>(),
        message<zandrel_subzandrel::movement::AnkhContact>(),
        message<zandrel_subzandrel::portal::PortalPlaced>(),
        message<zandrel_subzandrel::portal::PortalExitPlaced>(),
    };
    // One memo per resource; memo_of() indexes this without a check.
    memos_.resize(resources_.size());
}

// Returns a cached copy of resource i, renewed when it no longer matches the world. The resource
// must exist, since its box is read unchecked. capture() goes by the change marks alone; hash()
// has the values compared too, because a replayed tick can arrive at marks seen before and the
// digest has to follow the value itself.
const StateTables::Memo& StateTables::memo_of(std::size_t i, const engine::World& world,
                                              bool compare_values) const {
    const ResourceTable& table = resources_[i];
    const engine::ResourceBox* box = box_of(world, table);
    Memo& memo = memos_[i];
    // A memo not filled yet has no value and fails the first test, so equal() is not called on
    // null.
    const bool same = memo.copy.value && memo.copy.added == box->added && memo.copy.changed == box->changed &&
                      (!compare_values || table.equal(memo.copy.value.get(), table.get(world)));
    if (!same) {
        // A new copy is allocated instead of the old one being changed, since earlier snapshots
        // may still share that. The digest described the old copy and has to go with it.
        memo.copy = {table.copy(world), box->added, box->changed};
        memo.digest.reset();
    }
    return memo;
}

WorldSnapshot StateTables::capture(const engine::World& world) const {
    WorldSnapshot s;
    s.change_tick = world.change_tick();
    s.entities = alive_entities(world);
    s.columns.reserve(components_.size());
    for (const ComponentTable& c : components_) s.columns.push_back(c.fns->snapshot(world));
    s.resources.reserve(resources_.size());
    // A resource whose copy is still current costs only a shared pointer here. A missing one is
    // stored with a null value, which restore() reads as an order to remove it.
    for (std::size_t i = 0; i < resources_.size(); ++i) {
        const ResourceTable& table = resources_[i];
        s.resources.push_back(box_of(world, table) ? memo_of(i, world, false).copy
                                                   : WorldSnapshot::Resource{});
    }
    for (const engine::ScheduleLabel label : kFixedSchedules)
        s.schedule_ticks.push_back(schedule_ticks(world, label));
    return s;
}

// Puts the world back to the snapshot. Despawned entities cannot be brought back, so the first
// loop checks that all of them still live before anything is touched; on this error the world is
// unchanged.
engine::Result<void, HarnessError> StateTables::restore(engine::World& world, const WorldSnapshot& s) const {
    for (const engine::Entity e : s.entities) {
        if (!world.alive(e))
            return engine::Err(HarnessError{fmt::format("entity {} of the snapshot is gone", e)});
    }
    // Entities spawned since the snapshot are despawned before the columns are put back. The loop
    // runs over a list made beforehand, so despawning does not disturb it.
    for (const engine::Entity e : alive_entities(world)) {
        if (!std::binary_search(s.entities.begin(), s.entities.end(), e)) world.despawn(e);
    }
    for (std::size_t i = 0; i < components_.size(); ++i) components_[i].fns->restore(world, *s.columns[i]);
    for (std::size_t i = 0; i < resources_.size(); ++i) {
        const ResourceTable& table = resources_[i];
        const WorldSnapshot::Resource& r = s.resources[i];
        // The resource did not exist when the snapshot was taken, so one inserted since then has
        // to go.
        if (!r.value) {
            table.remove(world);
            continue;
        }
        // Unchanged since the snapshot by its change marks: nothing to put back.
        engine::ResourceBox* box = world.resource_box(table.type);
        if (box != nullptr && box->added == r.added && box->changed == r.changed) continue;
        table.put_back(world, r.value.get());
        // Fetched again because put_back() may just have created the box. The marks return
        // together with the value: one last changed at tick 47 must read 47 again, not the tick of
        // the restore, or a replay would see a change that never happened.
        box = world.resource_box(table.type);
        box->added = r.added;
        box->changed = r.changed;
    }
    for (std::size_t i = 0; i < kFixedSchedules.size(); ++i) {
        if (engine::Schedule* schedule = world.find_schedule(kFixedSchedules[i]))
            schedule->set_last_run_ticks(s.schedule_ticks[i]);
    }
    // Set after all other steps, so that whatever they do to the counter is replaced and the next
    // tick counts on from the snapshot.
    world.set_change_tick(s.change_tick);
    return {};
}

// Marks how far each message type has been written, as an empty span: an end id of 12 gives 12 to
// 12. Moving the end to a later end id makes it cover the messages written in between.
std::vector<MessageSpan> StateTables::message_marks(const engine::World& world) const {
    std::vector<MessageSpan> marks;
    marks.reserve(messages_.size());
    for (const MessageTable& m : messages_) {
        const std::uint64_t end = m.end_id(world);
        marks.push_back({end, end});
    }
    return marks;
}

// Writes the whole state into one byte string in a fixed order and digests that. The buffer and
// the memos are members changed by this const method, so two calls on the same tables must not
// overlap.
std::uint64_t StateTables::hash(const engine::World& world, std::span<const MessageSpan> messages) const {
    Bytes& out = scratch_;
    out.clear();
    encoding::put_u64(out, world.change_tick());
    const std::vector<engine::Entity> entities = alive_entities(world);
    // The count goes first, so that entity lists of different lengths cannot be mistaken for the
    // data after them.
    encoding::put_u64(out, entities.size());
    for (const engine::Entity e : entities) encoding::put_entity(out, e);
    for (const ComponentTable& c : components_) {
        const engine::ColumnBase* column = world.column(c.fns->type);
        if (column == nullptr) continue;
        for (const engine::Entity e : entities) {
            if (!column->has(e.index)) continue;
            encoding::put_entity(out, e);
            // The ticks count as state: equal values with different marks would make systems that
            // react to changes behave differently on the next tick.
            encoding::put_u64(out, column->added_tick(e.index));
            encoding::put_u64(out, column->changed_tick(e.index));
            c.encode(c.fns->get(world, e), out);
        }
        // Closes the table, so that values cannot slide from one table into the next.
        encoding::put_entity(out, engine::Entity::null());
    }
    for (std::size_t i = 0; i < resources_.size(); ++i) {
        const engine::ResourceBox* box = box_of(world, resources_[i]);
        // Tells a missing resource from a present one, so the fields of the next cannot slide into
        // its place.
        encoding::put_u8(out, box ? 1 : 0);
        if (box == nullptr) continue;
        encoding::put_u64(out, box->added);
        encoding::put_u64(out, box->changed);
        const Memo& memo = memo_of(i, world, true);
        // Encoding a large resource on every tick is avoided: while the copy holds, its digest is
        // reused. It is stored through memos_[i], the same element `memo` refers to, so the read
        // below sees it.
        if (!memo.digest) {
            Bytes value;
            resources_[i].encode(memo.copy.value.get(), value);
            memos_[i].digest = encoding::digest(value);
        }
        encoding::put_u64(out, *memo.digest);
    }
    // Stops at the shorter list, so a caller without spans hashes no messages.
    for (std::size_t i = 0; i < messages_.size() && i < messages.size(); ++i)
        messages_[i].encode(world, messages[i], out);
    for (const engine::ScheduleLabel label : kFixedSchedules) {
        const auto ticks = schedule_ticks(world, label);
        encoding::put_u64(out, ticks.size());
        for (const engine::Tick t : ticks) encoding::put_u64(out, t);
    }
    return encoding::digest(out);
}

// Goes through the same parts as hash() and returns the first that differs, or nullopt. Nothing is
// taken from the memos: both worlds are read and encoded anew.
std::optional<Difference> StateTables::first_difference(const engine::World& a,
                                                        std::span<const MessageSpan> a_messages,
                                                        const engine::World& b,
                                                        std::span<const MessageSpan> b_messages) const {
    const auto a_entities = alive_entities(a);
    const auto b_entities = alive_entities(b);
    for (std::size_t k = 0; k < std::max(a_entities.size(), b_entities.size()); ++k) {
        if (k >= a_entities.size()) return Difference{"entities", b_entities[k], "alive only in the second"};
        if (k >= b_entities.size() || a_entities[k] != b_entities[k])
            return Difference{"entities", a_entities[k], "alive only in the first"};
    }
    for (const ComponentTable& c : components_) {
        const auto x = c.fns->snapshot(a);
        const auto y = c.fns->snapshot(b);
        const std::string part(c.fns->name);
        // Both lists ascend and agree before position k, so the smaller entity at k is the one
        // missing from the other world. With 2, 5 against 2, 3, 5, position 1 compares 5 with 3
        // and reports 3 as only in the second.
        for (std::size_t k = 0; k < std::max(x->entities.size(), y->entities.size()); ++k) {
            if (k >= x->entities.size()) return Difference{part, y->entities[k], "only in the second"};
            if (k >= y->entities.size() || x->entities[k] < y->entities[k])
                return Difference{part, x->entities[k], "only in the first"};
            if (y->entities[k] < x->entities[k])
                return Difference{part, y->entities[k], "only in the second"};
            const engine::Entity e = x->entities[k];
            Bytes vx, vy;
            c.encode(c.fns->get(a, e), vx);
            c.encode(c.fns->get(b, e), vy);
            // Components without an equality function are judged by their encoded bytes alone.
            const bool equal = c.fns->equal ? c.fns->equal(c.fns->get(a, e), c.fns->get(b, e)) : vx == vy;
            // Equal values with other bytes are a −0 against a 0 or two NaNs: still a divergence.
            if (!equal || vx != vy) return Difference{part, e, "value"};
            if (x->added[k] != y->added[k])
                return Difference{part, e, "added tick " + ticks_text(x->added[k], y->added[k])};
            if (x->changed[k] != y->changed[k])
                return Difference{part, e, "changed tick " + ticks_text(x->changed[k], y->changed[k])};
        }
    }
    for (const ResourceTable& r : resources_) {
        const engine::ResourceBox* x = box_of(a, r);
        const engine::ResourceBox* y = box_of(b, r);
        const std::string part(r.name);
        // True when exactly one world has the resource. If neither has it, the next test moves on.
        if ((x == nullptr) != (y == nullptr))
            return Difference{part, engine::Entity::null(), x ? "only in the first" : "only in the second"};
        if (x == nullptr) continue;
        Bytes vx, vy;
        r.encode(r.get(a), vx);
        r.encode(r.get(b), vy);
        if (!r.equal(r.get(a), r.get(b)) || vx != vy)
            return Difference{part, engine::Entity::null(), "value"};
        if (x->added != y->added)
            return Difference{part, engine::Entity::null(), "added tick " + ticks_text(x->added, y->added)};
        if (x->changed != y->changed)
            return Difference{part, engine::Entity::null(),
                              "changed tick " + ticks_text(x->changed, y->changed)};
    }
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        Bytes vx, vy;
        // A missing span leaves the bytes empty, which differs from an empty span over existing
        // messages: that one writes a count of 0.
        if (i < a_messages.size()) messages_[i].encode(a, a_messages[i], vx);
        if (i < b_messages.size()) messages_[i].encode(b, b_messages[i], vy);
        if (vx != vy)
            return Difference{std::string(messages_[i].name), engine::Entity::null(),
                              "messages of the last tick"};
    }
    if (a.change_tick() != b.change_tick())
        return Difference{"change tick", engine::Entity::null(),
                          ticks_text(a.change_tick(), b.change_tick())};
    for (const engine::ScheduleLabel label : kFixedSchedules) {
        const auto x = schedule_ticks(a, label);
        const auto y = schedule_ticks(b, label);
        // Checked first, so that the loop below can index both lists by the same position.
        if (x.size() != y.size())
            return Difference{std::string(label.name), engine::Entity::null(), "another number of systems"};
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (x[k] != y[k])
                return Difference{std::string(label.name), engine::Entity::null(),
                                  fmt::format("last run of registration {}: {}", k, ticks_text(x[k], y[k]))};
        }
    }
    return std::nullopt;
}

}  // namespace sim_harness

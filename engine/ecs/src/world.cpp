// The world's non-template half: entity slots, despawn, hierarchy bookkeeping, observers, command
// application and schedule lookup.
#include "engine/ecs/world.hpp"

#include "engine/core/fatal.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/component_fns.hpp"
#include "engine/ecs/schedule.hpp"
#include "engine/ecs/system.hpp"

#include <algorithm>
#include <limits>

namespace engine {

// Observers grouped by event id, run in the order they were added. The world's observed_ flags
// tell which events have ever had an entry here.
struct World::ObserverTable {
    struct Entry {
        std::unique_ptr<SystemBase> system;
        Entity target;  // null: watches every entity and global triggers
    };
    std::vector<std::vector<Entry>> by_event;
    std::size_t attached = 0;  // entries with a target
};

namespace {
// Component hook events carry no data; their observers get a reference to this.
struct HookPayload {
} const hook_payload;
}  // namespace

World::World() : observers_(std::make_unique<ObserverTable>()) {}

World::~World() {
    // Systems hold no world pointers, but observers' and schedules' systems must go before the columns.
    schedules_.clear();
    observers_.reset();
}

// Freed slots are reused, the latest first, before a new one is opened. A reused slot keeps the
// generation that despawn gave it, so the new id differs from the old one.
Entity World::spawn() {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        if (generations_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
            fatal("engine::World: out of entity slots");
        }
        index = static_cast<std::uint32_t>(generations_.size());
        generations_.push_back(0);
        // One word holds the alive bits of 64 slots: index 64 is the first to need a second word,
        // and index 70 is bit 6 of word 1.
        if ((index >> 6) >= alive_words_.size()) alive_words_.push_back(0);
    }
    alive_words_[index >> 6] |= std::uint64_t{1} << (index & 63);
    ++alive_count_;
    return {index, generations_[index]};
}

// Returns false only if the id is already dead. Links and components go first and the alive bit
// last, so observers of the remove events still find the entity alive.
bool World::despawn(Entity e) {
    if (!alive(e)) return false;
    const bool was_flushing = flushing_;
    flushing_ = true;  // observers' commands wait until the entity is fully gone
    remove_parent(e);
    if (const Children* children = get<Children>(e)) {
        // A copy is needed: removing a child's Parent goes through detach_from_parent, which
        // erases that child from this same list and drops Children after the last one.
        const std::vector<Entity> kids = children->entities;
        for (Entity child : kids)
            if (ColumnBase* parents = column(detail::type_id<Parent>()); parents && alive(child))
                remove_from(*parents, child);
    }
    // Each removal can run observers, and one of them may despawn the entity, so liveness is
    // tested again before every column.
    for (ColumnBase* col : column_order_)
        if (alive(e) && col->has(e.index)) remove_from(*col, e);
    if (!alive(e)) {  // an observer despawned it meanwhile
        flushing_ = was_flushing;
        return true;
    }
    // Observers bound to this entity go with it. The attached count avoids scanning every event
    // list when no observer has a target.
    if (observers_->attached > 0) {
        for (auto& list : observers_->by_event) {
            const auto end = std::remove_if(list.begin(), list.end(), [&](const ObserverTable::Entry& entry) {
                return entry.target == e;
            });
            observers_->attached -= static_cast<std::size_t>(list.end() - end);
            list.erase(end, list.end());
        }
    }
    alive_words_[e.index >> 6] &= ~(std::uint64_t{1} << (e.index & 63));
    --alive_count_;
    // A slot whose generation would wrap is retired, so an old id can never match a new entity.
    if (generations_[e.index] != std::numeric_limits<std::uint32_t>::max()) {
        // If slot 4 was at generation 0, it returns to the free list at generation 1: the id {4,
        // 0} stays dead and the next spawn hands out {4, 1}.
        ++generations_[e.index];
        free_.push_back(e.index);
    }
    flushing_ = was_flushing;
    // Inside a flush or an outer despawn the flag is still set, and the queued commands are left
    // to that outer call.
    if (!flushing_ && !commands_.empty()) flush();
    return true;
}

// Works bottom-up, recursing as deep as the hierarchy goes. The child list is copied because each
// child's despawn shortens the original. A dead id is silently ignored.
void World::despawn_with_descendants(Entity e) {
    if (!alive(e)) return;
    if (const Children* children = get<Children>(e)) {
        const std::vector<Entity> kids = children->entities;
        for (Entity child : kids) despawn_with_descendants(child);
    }
    despawn(e);
}

// Edits only the parent's side: the child leaves the Children list, which is marked changed and
// removed once empty. The child's own Parent component is left to the caller.
void World::detach_from_parent(Entity child) {
    const Parent* link = get<Parent>(child);
    if (link == nullptr) return;
    const Entity parent = link->entity;
    Column<Children>* col = column_if<Children>();
    if (col == nullptr || !alive(parent) || !col->has(parent.index)) return;
    std::vector<Entity>& siblings = col->at(parent.index).entities;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    *col->changed_slot(parent.index) = tick_;
    if (siblings.empty()) remove<Children>(parent);
}

bool World::set_parent(Entity child, Entity parent) {
    if (!alive(child) || !alive(parent)) {
        // Names the entity that is gone; if both are, the child.
        warn_gone("set_parent", "", alive(child) ? parent : child);
        return false;
    }
    if (child == parent) {
        engine::log::warn("ecs", "set_parent refused: {} cannot be its own parent", child);
        return false;
    }
    std::size_t steps = 0;
    // Walks up from the new parent looking for the child. With A above B above C, set_parent(A, C)
    // visits B, then A, and is refused. The step limit ends the walk even if the links already
    // form a loop.
    for (const Parent* up = get<Parent>(parent); up != nullptr && steps <= alive_count_;
         up = get<Parent>(up->entity), ++steps) {
        if (up->entity == child) {
            engine::log::warn("ecs", "set_parent refused: {} is an ancestor of {}", child, parent);
            return false;
        }
    }
    if (const Parent* old = get<Parent>(child)) {
        // Nothing is written for an unchanged parent, so no change mark or event results.
        if (old->entity == parent) return true;
        detach_from_parent(child);
    }
    const bool was_flushing = flushing_;
    // Holds back commands queued by observers of the two inserts until both sides of the link are
    // in place.
    flushing_ = true;
    insert(child, Parent{parent});
    if (Mut<Children> children = get_mut<Children>(parent)) {
        children->entities.push_back(child);
    } else {
        insert(parent, Children{{child}});
    }
    flushing_ = was_flushing;
    if (!flushing_ && !commands_.empty()) flush();
    return true;
}

bool World::remove_parent(Entity child) { return remove<Parent>(child); }

// Required-component callbacks run before the events, and the add event comes before the insert
// event, which fires for replacements too.
void World::after_insert(ColumnBase& col, Entity e, bool added) {
    for (std::size_t k = 0; k < col.required().size(); ++k) col.required()[k](*this, e);
    if (added && observed(col.on_add_event())) trigger_erased(col.on_add_event(), &hook_payload, e);
    if (observed(col.on_insert_event())) trigger_erased(col.on_insert_event(), &hook_payload, e);
    if (!flushing_ && !commands_.empty()) flush();
}

void World::remove_from(ColumnBase& col, Entity e) {
    // Must come before the erase, since detach_from_parent reads the Parent component to find the
    // list to edit.
    if (col.type() == detail::type_id<Parent>()) detach_from_parent(e);
    if (observed(col.on_remove_event())) trigger_erased(col.on_remove_event(), &hook_payload, e);
    // The remove event fires while the component is still stored, so observers can read it. They
    // may also have despawned the entity, hence the test.
    if (alive(e)) col.erase(e.index);
    if (!flushing_ && !commands_.empty()) flush();
}

// Adding to event 5 when three lists exist grows the table to six, leaving empty lists between.
// The flag stays set even after despawn empties a list; a trigger then just finds nothing to run.
void World::add_observer_system(std::size_t event, std::unique_ptr<SystemBase> system, Entity target) {
    auto& table = *observers_;
    if (event >= table.by_event.size()) table.by_event.resize(event + 1);
    table.by_event[event].push_back({std::move(system), target});
    if (!target.is_null()) ++table.attached;
    if (event >= observed_.size()) observed_.resize(event + 1, 0);
    observed_[event] = 1;
}

void World::trigger_erased(std::size_t event, const void* payload, Entity target) {
    if (!observed(event)) return;
    const TriggerContext context{event, payload, target};
    // Triggers can nest, so the outer context is saved and put back after the loop. The context
    // lives on this stack frame and is valid only during the call.
    const TriggerContext* previous = current_trigger_;
    current_trigger_ = &context;
    // Indexes, not references: an observer may register further observers while this runs.
    for (std::size_t k = 0; k < observers_->by_event[event].size(); ++k) {
        const auto& entry = observers_->by_event[event][k];
        // An observer with a target runs only for that entity; a trigger with a null target
        // reaches just the untargeted ones.
        if (!entry.target.is_null() && entry.target != target) continue;
        entry.system->run(*this);
    }
    current_trigger_ = previous;
    if (!flushing_ && !commands_.empty()) flush();
}

// Commands queued while this runs are appended and handled by the same loop, since the size is
// read again on each pass. The flag turns nested calls into no-ops, which keeps the commands in
// queue order.
void World::flush() {
    if (flushing_) return;
    flushing_ = true;
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        // Moved out first because the command may queue more and reallocate commands_ while it is
        // executing.
        std::function<void(World&)> command = std::move(commands_[i]);
        command(*this);
    }
    commands_.clear();
    flushing_ = false;
}

void World::update_messages() {
    for (MessagesBase* m : message_order_) m->update();
}

// Install each type once: column_order_ keeps a raw pointer to the column that columns_ owns.
// Growing columns_ moves the owning pointers but not the columns, so the raw ones stay valid.
void World::install_column(std::size_t type, std::unique_ptr<ColumnBase> col) {
    if (type >= columns_.size()) columns_.resize(type + 1);
    column_order_.push_back(col.get());
    columns_[type] = std::move(col);
}

void World::install_messages(std::size_t type, std::unique_ptr<MessagesBase> messages) {
    if (type >= messages_.size()) messages_.resize(type + 1);
    message_order_.push_back(messages.get());
    messages_[type] = std::move(messages);
}

void World::install_component_fns(std::size_t type, std::unique_ptr<ComponentFns> fns) {
    if (type >= component_fns_.size()) component_fns_.resize(type + 1);
    component_order_.push_back(fns.get());
    component_fns_[type] = std::move(fns);
}

const ComponentFns* World::component_fns(std::size_t type) const {
    return type < component_fns_.size() ? component_fns_[type].get() : nullptr;
}

// Creates the schedule on first use. The reference survives later additions because each schedule
// is held through its own unique_ptr.
Schedule& World::schedule(ScheduleLabel label) {
    if (Schedule* existing = find_schedule(label)) return *existing;
    schedules_.emplace_back(label, std::make_unique<Schedule>(label));
    return *schedules_.back().second;
}

Schedule* World::find_schedule(ScheduleLabel label) const {
    for (const auto& [l, s] : schedules_)
        if (l == label) return s.get();
    return nullptr;
}

// Unlike schedule(), an unknown label creates nothing and gives false.
bool World::run_schedule(ScheduleLabel label) {
    Schedule* s = find_schedule(label);
    return s != nullptr && s->run(*this);
}

void World::warn_gone(std::string_view what, std::string_view type, Entity e) const {
    if (type.empty()) {
        engine::log::warn("ecs", "{} of entity {} dropped: the entity is gone", what, e);
    } else {
        engine::log::warn("ecs", "{} of {} on entity {} dropped: the entity is gone", what, type, e);
    }
}

}  // namespace engine

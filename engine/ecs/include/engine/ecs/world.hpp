// The world: entities, component columns, resources, message buffers, observers, the command queue and the
// schedules. Everything runs on one thread; the world is what systems' parameters are drawn from.
#pragma once

#include "engine/core/log.hpp"
#include "engine/ecs/access.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/label.hpp"
#include "engine/ecs/message.hpp"
#include "engine/ecs/storage.hpp"

#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class SystemBase;
class Schedule;
class Commands;
struct ComponentFns;
template <class... Terms>
class Query;

// Events the world triggers for component T on the entity concerned: ComponentAdded when T arrives on an
// entity that lacked it, ComponentInserted on every insert (also a replace), ComponentRemoved before T leaves
// (also on despawn).
template <class T>
struct ComponentAdded {};
template <class T>
struct ComponentInserted {};
template <class T>
struct ComponentRemoved {};

// What an observer is reacting to while it runs.
struct TriggerContext {
    std::size_t event = 0;
    const void* payload = nullptr;
    Entity target;
};

class ResourceBox {
  public:
    virtual ~ResourceBox() = default;
    Tick added = 0;
    Tick changed = 0;
    bool main_thread = false;
};

template <class T>
class TypedResource final : public ResourceBox {
  public:
    explicit TypedResource(T v) : value(std::move(v)) {}
    T value;
};

class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- entities ---
    Entity spawn();
    template <class... C>
    Entity spawn_with(C... components) {
        const Entity e = spawn();
        (insert(e, std::move(components)), ...);
        return e;
    }
    bool alive(Entity e) const noexcept {
        return e.index < generations_.size() && generations_[e.index] == e.generation && is_live(e.index);
    }
    std::size_t entity_count() const noexcept { return alive_count_; }
    // Removes the entity and its components (ComponentRemoved observers run first). Its children lose their
    // Parent. Returns false when it was already gone.
    bool despawn(Entity e);
    // Despawns the entity and everything below it; a gone entity is a no-op.
    void despawn_with_descendants(Entity e);

    // --- components ---
    // Adds or replaces T. Inserting into a gone entity logs a warning and does nothing.
    template <class T>
    bool insert(Entity e, T value) {
        static_assert(std::is_copy_constructible_v<T>, "components must be copyable");
        if (!alive(e)) {
            warn_gone("insert", detail::type_name<T>(), e);
            return false;
        }
        Column<T>& col = column_for<T>();
        const bool added = col.put(e.index, std::move(value), tick_);
        if (!col.required().empty() || observed(col.on_add_event()) || observed(col.on_insert_event()))
            after_insert(col, e, added);
        return true;
    }
    template <class T>
    bool remove(Entity e) {
        ColumnBase* col = column(detail::type_id<T>());
        if (col == nullptr || !alive(e) || !col->has(e.index)) return false;
        remove_from(*col, e);
        return true;
    }
    template <class T>
    bool has(Entity e) const {
        const ColumnBase* col = column(detail::type_id<T>());
        return col != nullptr && alive(e) && col->has(e.index);
    }
    template <class T>
    const T* get(Entity e) const {
        const auto* col = column_if<T>();
        return col != nullptr && alive(e) && col->has(e.index) ? &col->at(e.index) : nullptr;
    }
    // Mutable access from outside a system; a write marks the value changed at the current tick.
    template <class T>
    Mut<T> get_mut(Entity e) {
        auto* col = column_if<T>();
        if (col == nullptr || !alive(e) || !col->has(e.index)) return {};
        return {&col->at(e.index), col->changed_slot(e.index), col->added_slot(e.index), 0, tick_};
    }
    // Inserting A also inserts a default-made B when the entity lacks one (and B's own requirements).
    template <class A, class B>
    void require_component() {
        static_assert(std::is_default_constructible_v<B>, "a required component needs a default value");
        auto& list = column_for<A>().required();
        constexpr ColumnBase::RequiredFn fn = [](World& w, Entity e) {
            if (!w.has<B>(e)) w.insert(e, B{});
        };
        for (auto f : list)
            if (f == fn) return;
        list.push_back(fn);
    }
    // The type-erased function table of T (see component_fns.hpp); registering again returns the same one.
    template <class T>
    ComponentFns& register_component();
    const ComponentFns* component_fns(std::size_t type) const;
    // Every registered table, in registration order.
    const std::vector<const ComponentFns*>& registered_components() const { return component_order_; }

    // --- hierarchy ---
    // Makes child a child of parent (appended to parent's Children), detaching it from its old parent.
    // The child's other components (its local transform) stay as they are. Refuses, with a warning, a gone
    // entity, a self-link or a link that would make a cycle.
    bool set_parent(Entity child, Entity parent);
    bool remove_parent(Entity child);

    // --- resources ---
    // Inserting replaces an existing value and marks it changed; init keeps an existing value.
    template <class T>
    void insert_resource(T value) {
        put_resource(std::move(value), false);
    }
    template <class T>
    void init_resource() {
        if (!has_resource<T>()) put_resource(T{}, false);
    }
    // Resources bound to the main thread (a gamepad context); systems reach them only through
    // MainThreadRes / MainThreadResMut, so a parallel executor could keep those systems on the main thread.
    template <class T>
    void insert_main_thread_resource(T value) {
        put_resource(std::move(value), true);
    }
    template <class T>
    void init_main_thread_resource() {
        if (!has_resource<T>()) put_resource(T{}, true);
    }
    template <class T>
    bool remove_resource() {
        const std::size_t id = detail::type_id<T>();
        if (id >= resources_.size() || !resources_[id]) return false;
        resources_[id].reset();
        return true;
    }
    template <class T>
    bool has_resource() const {
        return resource_box(detail::type_id<T>()) != nullptr;
    }
    // Plain access, no change mark (nullptr when missing).
    template <class T>
    T* resource() {
        auto* box = resource_box(detail::type_id<T>());
        return box ? &static_cast<TypedResource<T>*>(box)->value : nullptr;
    }
    template <class T>
    const T* resource() const {
        auto* box = resource_box(detail::type_id<T>());
        return box ? &static_cast<const TypedResource<T>*>(box)->value : nullptr;
    }
    // Access that marks the resource changed on write (an empty handle when missing).
    template <class T>
    Mut<T> resource_mut() {
        auto* box = resource_box(detail::type_id<T>());
        if (!box) return {};
        return {&static_cast<TypedResource<T>*>(box)->value, &box->changed, &box->added, 0, tick_};
    }
    ResourceBox* resource_box(std::size_t type) const {
        return type < resources_.size() ? resources_[type].get() : nullptr;
    }

    // --- messages ---
    template <class M>
    void add_message() {
        const std::size_t id = detail::type_id<M>();
        if (id < messages_.size() && messages_[id]) return;
        install_messages(id, std::make_unique<Messages<M>>());
    }
    template <class M>
    Messages<M>* messages() const {
        const std::size_t id = detail::type_id<M>();
        return id < messages_.size() ? static_cast<Messages<M>*>(messages_[id].get()) : nullptr;
    }
    // Writes from outside a system; false (and an error) when the message type was never added.
    template <class M>
    bool write_message(M message) {
        if (auto* m = messages<M>()) {
            m->write(std::move(message));
            return true;
        }
        engine::log::error("ecs", "message {} written but never added", detail::type_name<M>());
        return false;
    }
    // Turns over every message buffer (the app does this once per frame at the start of First).
    void update_messages();

    // --- observers ---
    // Runs, in registration order, the observers of E that watch every entity; with a target, also those
    // attached to that entity. Observers' commands apply right after.
    template <class E>
    void trigger(const E& event) {
        trigger_erased(detail::type_id<E>(), &event, Entity::null());
    }
    template <class E>
    void trigger_for(const E& event, Entity target) {
        if (!alive(target)) {
            warn_gone("trigger", detail::type_name<E>(), target);
            return;
        }
        trigger_erased(detail::type_id<E>(), &event, target);
    }
    // F's first parameter is Observed<E>; the rest are injected like a system's. Defined in system.hpp.
    template <class F>
    void add_observer(F&& observer);
    template <class F>
    void observe(Entity target, F&& observer);
    void add_observer_system(std::size_t event, std::unique_ptr<SystemBase> system, Entity target);
    const TriggerContext* current_trigger() const { return current_trigger_; }

    // --- commands ---
    Commands commands();
    void push_command(std::function<void(World&)> command) { commands_.push_back(std::move(command)); }
    // Applies queued commands in order, including those queued by observers meanwhile.
    void flush();

    // --- schedules ---
    Schedule& schedule(ScheduleLabel label);
    Schedule* find_schedule(ScheduleLabel label) const;
    // Runs the schedule once (false when it does not exist, is already running or has an ordering error).
    bool run_schedule(ScheduleLabel label);

    // --- change ticks ---
    Tick change_tick() const noexcept { return tick_; }
    // A rollback restores the tick together with the values it restores.
    void set_change_tick(Tick tick) noexcept { tick_ = tick; }
    Tick begin_system_run() noexcept { return ++tick_; }
    void end_system_run() {
        if (!commands_.empty()) flush();
        ++tick_;
    }

    // --- storage access for queries and tables ---
    ColumnBase* column(std::size_t type) const {
        return type < columns_.size() ? columns_[type].get() : nullptr;
    }
    template <class T>
    Column<T>* column_if() const {
        return static_cast<Column<T>*>(column(detail::type_id<T>()));
    }
    template <class T>
    Column<T>& column_for() {
        const std::size_t id = detail::type_id<T>();
        if (id < columns_.size() && columns_[id]) [[likely]]
            return static_cast<Column<T>&>(*columns_[id]);
        return make_column<T>(id);
    }
    const std::uint64_t* alive_words() const noexcept { return alive_words_.data(); }
    std::size_t alive_word_count() const noexcept { return alive_words_.size(); }
    Entity entity_at(std::uint32_t index) const noexcept { return {index, generations_[index]}; }

    template <class... Terms>
    Query<Terms...> query();

    bool observed(std::size_t event) const noexcept {
        return event < observed_.size() && observed_[event] != 0;
    }
    // Logs the warning for a change aimed at a gone entity ("insert of Health on entity 3v1 dropped ...").
    void warn_gone(std::string_view what, std::string_view type, Entity e) const;

  private:
    struct ObserverTable;

    bool is_live(std::uint32_t index) const noexcept {
        return ((alive_words_[index >> 6] >> (index & 63)) & 1u) != 0;
    }
    template <class T>
    void put_resource(T value, bool main_thread) {
        const std::size_t id = detail::type_id<T>();
        if (id >= resources_.size()) resources_.resize(id + 1);
        if (auto& box = resources_[id]) {
            static_cast<TypedResource<T>&>(*box).value = std::move(value);
            box->changed = tick_;
            box->main_thread = main_thread;
            return;
        }
        auto box = std::make_unique<TypedResource<T>>(std::move(value));
        box->added = box->changed = tick_;
        box->main_thread = main_thread;
        resources_[id] = std::move(box);
    }
    // Out of line, so that finding an existing column stays small enough to inline into every insert.
    template <class T>
    [[gnu::noinline]] Column<T>& make_column(std::size_t id) {
        install_column(
            id, std::make_unique<Column<T>>(id, detail::type_name<T>(), detail::type_id<ComponentAdded<T>>(),
                                            detail::type_id<ComponentInserted<T>>(),
                                            detail::type_id<ComponentRemoved<T>>()));
        return static_cast<Column<T>&>(*columns_[id]);
    }
    void install_column(std::size_t type, std::unique_ptr<ColumnBase> column);
    void install_messages(std::size_t type, std::unique_ptr<MessagesBase> messages);
    void install_component_fns(std::size_t type, std::unique_ptr<ComponentFns> fns);
    void after_insert(ColumnBase& column, Entity e, bool added);
    void remove_from(ColumnBase& column, Entity e);
    void trigger_erased(std::size_t event, const void* payload, Entity target);
    void fire(std::size_t event, Entity target);
    void detach_from_parent(Entity child);

    std::vector<std::uint32_t> generations_;
    std::vector<std::uint64_t> alive_words_;
    std::vector<std::uint32_t> free_;
    std::size_t alive_count_ = 0;

    std::vector<std::unique_ptr<ColumnBase>> columns_;
    std::vector<ColumnBase*> column_order_;
    std::vector<std::unique_ptr<ComponentFns>> component_fns_;
    std::vector<const ComponentFns*> component_order_;
    std::vector<std::unique_ptr<ResourceBox>> resources_;
    std::vector<std::unique_ptr<MessagesBase>> messages_;
    std::vector<MessagesBase*> message_order_;

    std::unique_ptr<ObserverTable> observers_;
    std::vector<std::uint8_t> observed_;
    const TriggerContext* current_trigger_ = nullptr;

    std::vector<std::function<void(World&)>> commands_;
    bool flushing_ = false;

    std::vector<std::pair<ScheduleLabel, std::unique_ptr<Schedule>>> schedules_;
    Tick tick_ = 1;
};

}  // namespace engine

// Deferred changes to the world. A system's commands apply right after it finishes (so the next member of
// a chain sees them); a command on an entity that is gone by then logs a warning and is dropped.
// spawn() hands out the new id at once: the entity exists (empty) immediately, its components arrive
// when the commands apply.
#pragma once

#include "engine/ecs/world.hpp"

#include <functional>
#include <utility>

namespace engine {

class Commands;

class EntityCommands {
  public:
    EntityCommands(Commands* commands, Entity entity) : commands_(commands), entity_(entity) {}
    Entity id() const { return entity_; }

    template <class T>
    EntityCommands& insert(T component);
    template <class T>
    EntityCommands& remove();
    EntityCommands& despawn();
    EntityCommands& despawn_with_descendants();
    EntityCommands& set_parent(Entity parent);
    EntityCommands& add_child(Entity child);
    // Attaches an observer that runs only for events targeted at this entity.
    template <class F>
    EntityCommands& observe(F observer);

  private:
    Commands* commands_;
    Entity entity_;
};

class Commands {
  public:
    explicit Commands(World* world) : world_(world) {}

    template <class... C>
    EntityCommands spawn(C... components) {
        EntityCommands e(this, world_->spawn());
        (e.insert(std::move(components)), ...);
        return e;
    }
    EntityCommands entity(Entity e) { return EntityCommands(this, e); }

    template <class T>
    void insert(Entity e, T component) {
        push([e, c = std::move(component)](World& w) mutable { w.insert(e, std::move(c)); });
    }
    template <class T>
    void remove(Entity e) {
        push([e](World& w) {
            if (!w.alive(e)) {
                w.warn_gone("remove", detail::type_name<T>(), e);
                return;
            }
            w.remove<T>(e);
        });
    }
    void despawn(Entity e) {
        push([e](World& w) {
            if (!w.despawn(e)) w.warn_gone("despawn", "", e);
        });
    }
    // Idempotent: an entity that is already gone is no error.
    void despawn_with_descendants(Entity e) {
        push([e](World& w) { w.despawn_with_descendants(e); });
    }
    void set_parent(Entity child, Entity parent) {
        push([child, parent](World& w) { w.set_parent(child, parent); });
    }
    void remove_parent(Entity child) {
        push([child](World& w) {
            if (!w.alive(child)) {
                w.warn_gone("remove_parent", "", child);
                return;
            }
            w.remove_parent(child);
        });
    }
    template <class T>
    void insert_resource(T value) {
        push([v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
    }
    template <class T>
    void init_resource() {
        push([](World& w) { w.init_resource<T>(); });
    }
    template <class T>
    void remove_resource() {
        push([](World& w) { w.remove_resource<T>(); });
    }
    template <class E>
    void trigger(E event) {
        push([ev = std::move(event)](World& w) { w.trigger(ev); });
    }
    template <class E>
    void trigger_for(E event, Entity target) {
        push([ev = std::move(event), target](World& w) { w.trigger_for(ev, target); });
    }
    template <class F>
    void add_observer(F observer) {
        push([o = std::move(observer)](World& w) mutable { w.add_observer(std::move(o)); });
    }
    // Any other deferred change.
    void push(std::function<void(World&)> command) { world_->push_command(std::move(command)); }

  private:
    World* world_;
};

template <class T>
EntityCommands& EntityCommands::insert(T component) {
    commands_->insert(entity_, std::move(component));
    return *this;
}
template <class T>
EntityCommands& EntityCommands::remove() {
    commands_->remove<T>(entity_);
    return *this;
}
inline EntityCommands& EntityCommands::despawn() {
    commands_->despawn(entity_);
    return *this;
}
inline EntityCommands& EntityCommands::despawn_with_descendants() {
    commands_->despawn_with_descendants(entity_);
    return *this;
}
inline EntityCommands& EntityCommands::set_parent(Entity parent) {
    commands_->set_parent(entity_, parent);
    return *this;
}
inline EntityCommands& EntityCommands::add_child(Entity child) {
    commands_->set_parent(child, entity_);
    return *this;
}
template <class F>
EntityCommands& EntityCommands::observe(F observer) {
    const Entity e = entity_;
    commands_->push([e, o = std::move(observer)](World& w) mutable { w.observe(e, std::move(o)); });
    return *this;
}

inline Commands World::commands() { return Commands(this); }

}  // namespace engine

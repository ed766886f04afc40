// The type-erased function table of one component type: what the networking layer and the rollback check
// need to copy, compare, insert and remove values, and to snapshot and restore a whole column with its
// change ticks, without knowing the type. Encode/decode are empty slots the networking layer fills.
#pragma once

#include "engine/core/result.hpp"
#include "engine/ecs/world.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// An owned value of some component type, copyable through its table. Small trivially copyable values
// (positions, velocities: most of what replication carries) live inside the object, so decoding one and
// keeping it in a history costs no allocation; others are held on the heap and shared between copies.
// A pointer from data() or get() lasts as long as the object it came from stays where it is.
class ErasedValue {
  public:
    static constexpr std::size_t inline_size = 32;

    ErasedValue() = default;
    ErasedValue(const ErasedValue&) = default;
    ErasedValue& operator=(const ErasedValue&) = default;
    // A moved-from value is empty, whichever way it was held.
    ErasedValue(ErasedValue&& other) noexcept
        : type_(std::exchange(other.type_, 0)), heap_(std::move(other.heap_)) {
        std::memcpy(inline_, other.inline_, inline_size);
    }
    ErasedValue& operator=(ErasedValue&& other) noexcept {
        if (this != &other) {
            type_ = std::exchange(other.type_, 0);
            heap_ = std::move(other.heap_);
            std::memcpy(inline_, other.inline_, inline_size);
        }
        return *this;
    }
    ~ErasedValue() = default;
    template <class T>
    static ErasedValue of(T value) {
        ErasedValue v;
        v.type_ = detail::type_id<T>();
        if constexpr (fits_inline<T>()) {
            std::construct_at(reinterpret_cast<T*>(v.inline_), std::move(value));
        } else {
            v.heap_ =
                std::shared_ptr<void>(new T(std::move(value)), [](void* p) { delete static_cast<T*>(p); });
        }
        return v;
    }
    std::size_t type() const { return type_; }
    const void* data() const {
        if (heap_) return heap_.get();
        return type_ != 0 ? inline_ : nullptr;
    }
    explicit operator bool() const { return type_ != 0; }
    template <class T>
    const T* get() const {
        return type_ == detail::type_id<T>() ? static_cast<const T*>(data()) : nullptr;
    }

  private:
    template <class T>
    static constexpr bool fits_inline() {
        return std::is_trivially_copyable_v<T> && sizeof(T) <= inline_size &&
               alignof(T) <= alignof(std::max_align_t);
    }

    std::size_t type_ = 0;  // 0: empty (type ids start at 1)
    std::shared_ptr<void> heap_;
    alignas(std::max_align_t) unsigned char inline_[inline_size] = {};
};

struct ComponentFns {
    std::size_t type = 0;
    std::string_view name;
    ErasedValue (*clone)(const void* value) = nullptr;
    // nullptr when the type has no ==.
    bool (*equal)(const void* a, const void* b) = nullptr;
    // Insert a copy (with required components and observers, like World::insert).
    bool (*insert)(World& world, Entity entity, const void* value) = nullptr;
    bool (*remove)(World& world, Entity entity) = nullptr;
    const void* (*get)(const World& world, Entity entity) = nullptr;
    // Every value of the type with its added/changed ticks, in ascending entity index.
    std::unique_ptr<ColumnSnapshot> (*snapshot)(const World& world) = nullptr;
    // Puts the column back as it was in the snapshot, ticks included; values of entities that are gone (or
    // whose slot was reused) are skipped. Observers and required components do not run: this is a restore.
    void (*restore)(World& world, const ColumnSnapshot& snapshot) = nullptr;
    // Same entities with equal values (ticks are not compared); nullptr when the type has no ==.
    bool (*snapshots_equal)(const ColumnSnapshot& a, const ColumnSnapshot& b) = nullptr;

    // Filled by the networking layer.
    std::function<void(const void* value, std::vector<std::uint8_t>& out)> encode;
    std::function<Result<ErasedValue, std::string>(std::span<const std::uint8_t> bytes, std::size_t& offset)>
        decode;
};

namespace detail {

template <class T>
std::unique_ptr<ColumnSnapshot> snapshot_column(const World& world) {
    auto snap = std::make_unique<TypedColumnSnapshot<T>>();
    snap->type = type_id<T>();
    if (const Column<T>* col = world.column_if<T>()) {
        col->for_each_index([&](std::uint32_t i) {
            snap->entities.push_back(world.entity_at(i));
            snap->added.push_back(col->added_tick(i));
            snap->changed.push_back(col->changed_tick(i));
            snap->values.push_back(col->at(i));
        });
    }
    return snap;
}

template <class T>
void restore_column(World& world, const ColumnSnapshot& snapshot) {
    if (snapshot.type != type_id<T>()) {
        engine::log::error("ecs", "snapshot of another type restored into {}", type_name<T>());
        return;
    }
    const auto& snap = static_cast<const TypedColumnSnapshot<T>&>(snapshot);
    Column<T>& col = world.column_for<T>();
    const auto kept = [&](std::size_t k) { return world.alive(snap.entities[k]); };
    // A rollback mostly finds the same entities it saved: values the snapshot keeps are overwritten in
    // place, and only the others are destroyed. Both lists ascend by index, so one walk pairs them; a
    // slot's bit is cleared behind the walk, which has already read that word.
    std::size_t k = 0;
    col.for_each_index([&](std::uint32_t i) {
        while (k < snap.entities.size() && snap.entities[k].index < i) ++k;
        if (k < snap.entities.size() && snap.entities[k].index == i && kept(k)) return;
        col.erase(i);
    });
    for (k = 0; k < snap.entities.size(); ++k) {
        if (!kept(k)) continue;
        const std::uint32_t index = snap.entities[k].index;
        if (col.has(index)) {
            col.at(index) = snap.values[k];
        } else {
            col.put(index, T(snap.values[k]), snap.added[k]);
        }
        col.set_ticks(index, snap.added[k], snap.changed[k]);
    }
}

template <class T>
bool snapshots_equal(const ColumnSnapshot& a, const ColumnSnapshot& b) {
    if (a.type != type_id<T>() || b.type != type_id<T>()) return false;
    const auto& x = static_cast<const TypedColumnSnapshot<T>&>(a);
    const auto& y = static_cast<const TypedColumnSnapshot<T>&>(b);
    return x.entities == y.entities && x.values == y.values;
}

}  // namespace detail

template <class T>
ComponentFns& World::register_component() {
    const std::size_t id = detail::type_id<T>();
    if (const ComponentFns* existing = component_fns(id)) return const_cast<ComponentFns&>(*existing);
    auto fns = std::make_unique<ComponentFns>();
    fns->type = id;
    fns->name = detail::type_name<T>();
    fns->clone = [](const void* v) { return ErasedValue::of<T>(*static_cast<const T*>(v)); };
    if constexpr (std::equality_comparable<T>) {
        fns->equal = [](const void* a, const void* b) {
            return *static_cast<const T*>(a) == *static_cast<const T*>(b);
        };
        fns->snapshots_equal = &detail::snapshots_equal<T>;
    }
    fns->insert = [](World& w, Entity e, const void* v) { return w.insert(e, *static_cast<const T*>(v)); };
    fns->remove = [](World& w, Entity e) { return w.remove<T>(e); };
    fns->get = [](const World& w, Entity e) -> const void* { return w.get<T>(e); };
    fns->snapshot = &detail::snapshot_column<T>;
    fns->restore = &detail::restore_column<T>;
    column_for<T>();
    ComponentFns& out = *fns;
    install_component_fns(id, std::move(fns));
    return out;
}

}  // namespace engine

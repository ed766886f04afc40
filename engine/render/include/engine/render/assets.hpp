// Typed asset stores behind handles. A strong handle keeps its asset alive by reference count; the asset is
// freed at the end of the frame in which its last strong handle dropped. A fixed handle is a 128-bit
// constant for assets built into the program (shaders, textures); they are never freed.
#pragma once

#include "engine/ecs/app.hpp"

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

struct AssetId {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
    bool fixed = false;
    friend auto operator<=>(const AssetId&, const AssetId&) = default;
};

namespace detail {
// Slots whose last strong handle dropped, waiting for the end of the frame.
struct AssetDropQueue {
    std::vector<std::uint32_t> slots;
};
struct AssetStrongRef {
    std::shared_ptr<AssetDropQueue> queue;
    std::uint32_t slot = 0;
    AssetStrongRef(std::shared_ptr<AssetDropQueue> q, std::uint32_t s) : queue(std::move(q)), slot(s) {}
    ~AssetStrongRef() { queue->slots.push_back(slot); }
    AssetStrongRef(const AssetStrongRef&) = delete;
    AssetStrongRef& operator=(const AssetStrongRef&) = delete;
};
}  // namespace detail

template <class T>
class WeakAssetHandle;

template <class T>
class AssetHandle {
  public:
    AssetHandle() = default;
    // A handle of an asset built into the program; the constant must be unique per asset type.
    static AssetHandle fixed(std::uint64_t hi, std::uint64_t lo) {
        AssetHandle h;
        h.id_ = {hi, lo, true};
        return h;
    }
    const AssetId& id() const { return id_; }
    bool is_fixed() const { return id_.fixed; }
    bool is_strong() const { return strong_ != nullptr; }
    // A default-made handle names nothing.
    bool is_null() const { return !id_.fixed && strong_ == nullptr; }
    friend bool operator==(const AssetHandle& a, const AssetHandle& b) { return a.id_ == b.id_; }

  private:
    template <class>
    friend class AssetStore;
    friend class WeakAssetHandle<T>;
    AssetId id_;
    std::shared_ptr<detail::AssetStrongRef> strong_;
};

// Names an added asset without keeping it: lock() gives a strong handle back while some strong handle still
// holds the asset, and a null handle once the last one has gone.
template <class T>
class WeakAssetHandle {
  public:
    WeakAssetHandle() = default;
    explicit WeakAssetHandle(const AssetHandle<T>& handle) : id_(handle.id_), strong_(handle.strong_) {}
    AssetHandle<T> lock() const {
        AssetHandle<T> handle;
        if (auto strong = strong_.lock()) {
            handle.id_ = id_;
            handle.strong_ = std::move(strong);
        }
        return handle;
    }

  private:
    AssetId id_;
    std::weak_ptr<detail::AssetStrongRef> strong_;
};

template <class T>
struct AssetChanged {
    enum class Kind : std::uint8_t { Added, Modified, Removed };
    Kind kind = Kind::Added;
    AssetId id;
    friend bool operator==(const AssetChanged&, const AssetChanged&) = default;
};

// The assets of one type, a resource. Every write bumps the asset's version, which the renderer compares to
// decide what to upload again.
template <class T>
class AssetStore {
  public:
    AssetStore() : drops_(std::make_shared<detail::AssetDropQueue>()) {}

    AssetHandle<T> add(T value) {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        Slot& slot = slots_[index];
        slot.value.emplace(std::move(value));
        slot.live = true;
        ++slot.version;
        ++count_;
        AssetHandle<T> h;
        h.id_ = strong_id(index, slot.generation);
        h.strong_ = std::make_shared<detail::AssetStrongRef>(drops_, index);
        pending_.push_back({AssetChanged<T>::Kind::Added, h.id_});
        return h;
    }
    // Stores the value under the handle, replacing what was there (a fixed handle needs no add first).
    bool insert(const AssetHandle<T>& handle, T value) {
        std::optional<T>* place = nullptr;
        std::uint64_t* version = nullptr;
        if (handle.is_fixed()) {
            Fixed& f = fixed_[key(handle.id())];
            place = &f.value;
            version = &f.version;
        } else if (Slot* slot = live_slot(handle.id())) {
            place = &slot->value;
            version = &slot->version;
        } else {
            return false;
        }
        const bool existed = place->has_value();
        place->emplace(std::move(value));
        ++*version;
        if (!existed) ++count_;
        pending_.push_back(
            {existed ? AssetChanged<T>::Kind::Modified : AssetChanged<T>::Kind::Added, handle.id()});
        return true;
    }
    const T* get(const AssetId& id) const {
        if (id.fixed) {
            auto it = fixed_.find(key(id));
            return it != fixed_.end() && it->second.value ? &*it->second.value : nullptr;
        }
        const Slot* slot = live_slot(id);
        return slot != nullptr && slot->value ? &*slot->value : nullptr;
    }
    const T* get(const AssetHandle<T>& h) const { return get(h.id()); }
    // Access for writing: the asset counts as modified.
    T* get_mut(const AssetHandle<T>& h) { return get_mut(h.id()); }
    // The same by id, for systems that rewrite every asset of the store (ids from for_each).
    T* get_mut(const AssetId& id) {
        T* value = const_cast<T*>(get(id));
        if (value == nullptr) return nullptr;
        ++*version_slot(id);
        pending_.push_back({AssetChanged<T>::Kind::Modified, id});
        return value;
    }
    // Drops the content now; the handles stay valid and get() answers null until an insert.
    bool remove(const AssetHandle<T>& h) {
        std::optional<T>* place = nullptr;
        if (h.is_fixed()) {
            auto it = fixed_.find(key(h.id()));
            if (it != fixed_.end()) place = &it->second.value;
        } else if (Slot* slot = live_slot(h.id())) {
            place = &slot->value;
        }
        if (place == nullptr || !place->has_value()) return false;
        place->reset();
        ++*version_slot(h.id());
        --count_;
        pending_.push_back({AssetChanged<T>::Kind::Removed, h.id()});
        return true;
    }
    bool contains(const AssetId& id) const { return get(id) != nullptr; }
    // Changes with every write of the asset; 0 when it does not exist.
    std::uint64_t version(const AssetId& id) const {
        if (id.fixed) {
            auto it = fixed_.find(key(id));
            return it != fixed_.end() ? it->second.version : 0;
        }
        const Slot* slot = live_slot(id);
        return slot != nullptr ? slot->version : 0;
    }
    // Assets with content.
    std::size_t size() const { return count_; }
    // Slots still held by strong handles (content or not).
    std::size_t strong_slots() const { return slots_.size() - free_.size(); }

    // End of frame: frees the slots whose strong handles all dropped and hands over the frame's changes.
    std::vector<AssetChanged<T>> flush() {
        for (std::uint32_t index : drops_->slots) {
            Slot& slot = slots_[index];
            if (!slot.live) continue;
            if (slot.value) {
                slot.value.reset();
                --count_;
                pending_.push_back({AssetChanged<T>::Kind::Removed, strong_id(index, slot.generation)});
            }
            slot.live = false;
            if (++slot.generation == 0) slot.generation = 1;
            ++slot.version;
            free_.push_back(index);
        }
        drops_->slots.clear();
        std::vector<AssetChanged<T>> out;
        out.swap(pending_);
        return out;
    }

    template <class F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].live && slots_[i].value)
                f(strong_id(static_cast<std::uint32_t>(i), slots_[i].generation), *slots_[i].value);
        for (const auto& [k, v] : fixed_)
            if (v.value) f(AssetId{k.hi, k.lo, true}, *v.value);
    }

  private:
    struct Slot {
        std::optional<T> value;
        // Never 0: a default-made handle's id reads as slot 0, generation 0, and must name nothing.
        std::uint32_t generation = 1;
        std::uint64_t version = 0;
        bool live = false;
    };
    struct Fixed {
        std::optional<T> value;
        std::uint64_t version = 0;
    };
    struct Key {
        std::uint64_t hi, lo;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::uint64_t>{}(k.hi * 0x9E3779B97F4A7C15ull ^ k.lo);
        }
    };
    static Key key(const AssetId& id) { return {id.hi, id.lo}; }
    static AssetId strong_id(std::uint32_t index, std::uint32_t generation) {
        return {0, (std::uint64_t{generation} << 32) | index, false};
    }
    const Slot* live_slot(const AssetId& id) const {
        const auto index = static_cast<std::uint32_t>(id.lo);
        if (id.fixed || index >= slots_.size()) return nullptr;
        const Slot& s = slots_[index];
        return s.live && s.generation == static_cast<std::uint32_t>(id.lo >> 32) ? &s : nullptr;
    }
    Slot* live_slot(const AssetId& id) { return const_cast<Slot*>(std::as_const(*this).live_slot(id)); }
    std::uint64_t* version_slot(const AssetId& id) {
        if (id.fixed) return &fixed_[key(id)].version;
        return &live_slot(id)->version;
    }

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::unordered_map<Key, Fixed, KeyHash> fixed_;
    std::shared_ptr<detail::AssetDropQueue> drops_;
    std::vector<AssetChanged<T>> pending_;
    std::size_t count_ = 0;
};

// Ordering of the renderer's work; game systems that move things in PostUpdate run before CameraUpdate.
enum class RenderSet : std::uint8_t {
    CameraUpdate,  // PostUpdate: projections follow their targets
    Propagate,     // PostUpdate: Transform → GlobalTransform
    Visibility,    // PostUpdate: VisibilityState
    Draw,          // Render
    Assets,        // Render: freed handles, AssetChanged messages
    Cleanup,       // Render: GPU objects of removed assets
};

// This frame's changes of the store of T, for the renderer's own cleanup in the same frame; the same changes
// reach every other reader as AssetChanged<T> messages.
template <class T>
struct AssetFrameChanges {
    std::vector<AssetChanged<T>> last_changes;
};

// End-of-frame upkeep of every store. Freeing one asset can drop the last handle of another (a material's
// texture), so the stores are flushed again until none changes; one frame frees the whole chain.
struct AssetFlushers {
    using Flush = bool (*)(World&, bool first_pass);
    std::vector<Flush> stores;
};
void flush_all_assets(World& world);

template <class T>
bool flush_asset_store(World& world, bool first_pass) {
    auto* store = world.resource<AssetStore<T>>();
    auto* changes = world.resource<AssetFrameChanges<T>>();
    if (store == nullptr || changes == nullptr) return false;
    if (first_pass) changes->last_changes.clear();
    auto out = store->flush();
    if (out.empty()) return false;
    for (const auto& c : out) world.write_message(c);
    changes->last_changes.insert(changes->last_changes.end(), out.begin(), out.end());
    return true;
}

// Adds the store of T, its messages and its end-of-frame upkeep (idempotent).
template <class T>
void add_asset(App& app) {
    World& world = app.world();
    if (world.has_resource<AssetStore<T>>()) return;
    app.init_resource<AssetStore<T>>();
    app.init_resource<AssetFrameChanges<T>>();
    app.add_message<AssetChanged<T>>();
    if (!world.has_resource<AssetFlushers>()) {
        app.init_resource<AssetFlushers>();
        app.add_systems(Render, system<flush_all_assets>().in_set(RenderSet::Assets));
    }
    world.resource<AssetFlushers>()->stores.push_back(&flush_asset_store<T>);
}

}  // namespace engine

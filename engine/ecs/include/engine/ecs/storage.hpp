// Component storage: one dense column per component type, indexed by entity index, with a presence bitset
// and added/changed ticks per slot. Queries walk the bitsets word by word, so rows come in ascending index.
#pragma once

#include "engine/ecs/entity.hpp"

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class World;

// Every value of one component type at one moment, with the ticks the systems' change detection reads.
// Made by ComponentFns::snapshot; restored by ComponentFns::restore (for rollback and determinism checks).
class ColumnSnapshot {
  public:
    virtual ~ColumnSnapshot() = default;
    std::size_t type = 0;
    std::vector<Entity> entities;  // ascending index
    std::vector<Tick> added;
    std::vector<Tick> changed;
};

template <class T>
class TypedColumnSnapshot final : public ColumnSnapshot {
  public:
    std::vector<T> values;
};

class ColumnBase {
  public:
    using RequiredFn = void (*)(World&, Entity);

    ColumnBase(std::size_t type, std::string_view name, std::size_t on_add, std::size_t on_insert,
               std::size_t on_remove)
        : type_(type), name_(name), on_add_(on_add), on_insert_(on_insert), on_remove_(on_remove) {}
    virtual ~ColumnBase() = default;
    ColumnBase(const ColumnBase&) = delete;
    ColumnBase& operator=(const ColumnBase&) = delete;

    bool has(std::size_t index) const noexcept {
        const std::size_t word = index >> 6;
        return word < words_.size() && ((words_[word] >> (index & 63)) & 1u) != 0;
    }
    std::size_t size() const noexcept { return count_; }
    std::size_t word_count() const noexcept { return words_.size(); }
    const std::uint64_t* words() const noexcept { return words_.data(); }
    Tick added_tick(std::size_t index) const noexcept { return added_[index]; }
    Tick changed_tick(std::size_t index) const noexcept { return changed_[index]; }
    Tick* changed_slot(std::size_t index) noexcept { return &changed_[index]; }
    const Tick* added_slot(std::size_t index) const noexcept { return &added_[index]; }
    void set_ticks(std::uint32_t index, Tick added, Tick changed) noexcept {
        added_[index] = added;
        changed_[index] = changed;
    }

    std::size_t type() const noexcept { return type_; }
    std::string_view name() const noexcept { return name_; }
    std::size_t on_add_event() const noexcept { return on_add_; }
    std::size_t on_insert_event() const noexcept { return on_insert_; }
    std::size_t on_remove_event() const noexcept { return on_remove_; }
    std::vector<RequiredFn>& required() noexcept { return required_; }

    // Destroys the value at index (no observers run; World::remove runs them first).
    virtual void erase(std::uint32_t index) = 0;

    // Calls f(index) for every present slot in ascending order.
    template <class F>
    void for_each_index(F&& f) const {
        for (std::size_t w = 0; w < words_.size(); ++w) {
            std::uint64_t bits = words_[w];
            while (bits != 0) {
                const auto bit = static_cast<std::uint32_t>(std::countr_zero(bits));
                bits &= bits - 1;
                f(static_cast<std::uint32_t>(w * 64 + bit));
            }
        }
    }

  protected:
    void mark_present(std::uint32_t index) {
        words_[index >> 6] |= std::uint64_t{1} << (index & 63);
        ++count_;
    }
    void mark_absent(std::uint32_t index) {
        words_[index >> 6] &= ~(std::uint64_t{1} << (index & 63));
        --count_;
    }
    void reserve_slots(std::size_t slots) {
        if (words_.size() * 64 < slots) words_.resize((slots + 63) / 64, 0);
        if (added_.size() < slots) {
            added_.resize(slots, 0);
            changed_.resize(slots, 0);
        }
    }

  private:
    std::vector<std::uint64_t> words_;
    std::vector<Tick> added_;
    std::vector<Tick> changed_;
    std::size_t count_ = 0;
    std::size_t type_;
    std::string_view name_;
    std::size_t on_add_;
    std::size_t on_insert_;
    std::size_t on_remove_;
    std::vector<RequiredFn> required_;
};

template <class T>
class Column final : public ColumnBase {
  public:
    using ColumnBase::ColumnBase;
    ~Column() override {
        for_each_index([&](std::uint32_t i) { std::destroy_at(slot(i)); });
        std::allocator<T>{}.deallocate(values_, capacity_);
    }

    T& at(std::size_t index) noexcept { return *slot(index); }
    const T& at(std::size_t index) const noexcept { return values_[index]; }

    // Stores the value; returns true when the slot was empty (an add), false on a replace.
    bool put(std::uint32_t index, T&& value, Tick tick) {
        if (has(index)) {
            at(index) = std::move(value);
            *changed_slot(index) = tick;
            return false;
        }
        return add(index, std::move(value), tick);
    }

    void erase(std::uint32_t index) override {
        if (!has(index)) return;
        std::destroy_at(slot(index));
        mark_absent(index);
    }

  private:
    T* slot(std::size_t index) noexcept { return values_ + index; }

    // Out of line: a replace, the common case of a running game, stays a column write where it is called.
    [[gnu::noinline]] bool add(std::uint32_t index, T&& value, Tick tick) {
        grow_to(std::size_t{index} + 1);
        std::construct_at(values_ + index, std::move(value));
        mark_present(index);
        set_ticks(index, tick, tick);
        return true;
    }

    void grow_to(std::size_t slots) {
        reserve_slots(slots);
        if (slots <= capacity_) return;
        std::size_t capacity = capacity_ < 16 ? 16 : capacity_ * 2;
        while (capacity < slots) capacity *= 2;
        T* fresh = std::allocator<T>{}.allocate(capacity);
        for_each_index([&](std::uint32_t i) {
            std::construct_at(fresh + i, std::move(*slot(i)));
            std::destroy_at(slot(i));
        });
        std::allocator<T>{}.deallocate(values_, capacity_);
        values_ = fresh;
        capacity_ = capacity;
    }

    T* values_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace engine

// Everything one tick reads and writes, as tables that can be snapshotted, restored, hashed and compared:
// the character components with their change marks, the resources the tick rewrites, the messages it
// writes, the world's change tick and the fixed schedules' change memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "sim_harness/embedded.hpp"

namespace sim_harness {

// Message ids [begin, end) of one message type in the world's buffers.
struct MessageSpan {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    friend bool operator==(const MessageSpan&, const MessageSpan&) = default;
};

// Where two states first part: `part` names the component, resource or message type ("entities", "change
// tick" or a schedule for the rest); `entity` is null when no entity is concerned.
struct Difference {
    std::string part;
    engine::Entity entity = engine::Entity::null();
    std::string detail;
    friend bool operator==(const Difference&, const Difference&) = default;
};
std::string to_string(const Difference& difference);

// A value's bytes, fed to the digest and compared across worlds: the wire encoding where the record
// travels, its fields in order otherwise; floats by their bit pattern.
using Bytes = std::vector<std::uint8_t>;

struct ComponentTable {
    const engine::ComponentFns* fns = nullptr;
    void (*encode)(const void* value, Bytes& out) = nullptr;
};

struct ResourceTable {
    std::string_view name;
    std::size_t type = 0;
    // A copy of the value; null when the world has no such resource.
    std::shared_ptr<const void> (*copy)(const engine::World& world) = nullptr;
    // Puts the value back (inserting the resource when missing) without a change mark of its own.
    void (*put_back)(engine::World& world, const void* value) = nullptr;
    void (*remove)(engine::World& world) = nullptr;
    const void* (*get)(const engine::World& world) = nullptr;
    bool (*equal)(const void* a, const void* b) = nullptr;
    void (*encode)(const void* value, Bytes& out) = nullptr;
};

struct MessageTable {
    std::string_view name;
    // The id the next message will get; zero when the type was never added.
    std::uint64_t (*end_id)(const engine::World& world) = nullptr;
    void (*encode)(const engine::World& world, MessageSpan span, Bytes& out) = nullptr;
};

struct WorldSnapshot {
    struct Resource {
        std::shared_ptr<const void> value;  // null: absent
        engine::Tick added = 0;
        engine::Tick changed = 0;
    };
    engine::Tick change_tick = 0;
    std::vector<engine::Entity> entities;
    std::vector<std::unique_ptr<engine::ColumnSnapshot>> columns;  // one per component table
    std::vector<Resource> resources;                               // one per resource table
    std::vector<std::vector<engine::Tick>> schedule_ticks;         // one per fixed schedule
};

class StateTables {
  public:
    // Registers every character component with the world's rollback tables.
    explicit StateTables(engine::World& world);

    const std::vector<ComponentTable>& components() const { return components_; }
    const std::vector<ResourceTable>& resources() const { return resources_; }
    const std::vector<MessageTable>& messages() const { return messages_; }

    WorldSnapshot capture(const engine::World& world) const;
    // Puts components, resources, change ticks and schedule memory back as captured; entities spawned
    // since go. Fails when an entity of the snapshot is gone, since it cannot come back with its id.
    engine::Result<void, HarnessError> restore(engine::World& world, const WorldSnapshot& snapshot) const;

    // The current end id of every message type, to mark where a tick's messages begin.
    std::vector<MessageSpan> message_marks(const engine::World& world) const;

    std::uint64_t hash(const engine::World& world, std::span<const MessageSpan> messages) const;
    std::optional<Difference> first_difference(const engine::World& a,
                                               std::span<const MessageSpan> a_messages,
                                               const engine::World& b,
                                               std::span<const MessageSpan> b_messages) const;

  private:
    std::vector<ComponentTable> components_;
    std::vector<ResourceTable> resources_;
    std::vector<MessageTable> messages_;
    // The last copy taken of each resource and its digest. A resource whose change ticks still match
    // shares that copy in the next snapshot, and one whose value matches too reuses the digest: the big
    // ones change rarely. The digest compares the values, so a write that skipped its change mark still
    // shows there.
    struct Memo {
        WorldSnapshot::Resource copy;
        std::optional<std::uint64_t> digest;
    };
    const Memo& memo_of(std::size_t i, const engine::World& world, bool compare_values) const;
    mutable std::vector<Memo> memos_;
    mutable Bytes scratch_;  // the digest's input, kept so that hashing a tick does not allocate
};

// The entities alive in the world, by ascending index.
std::vector<engine::Entity> alive_entities(const engine::World& world);

}  // namespace sim_harness

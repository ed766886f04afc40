// Interpolation of remote entities: the history of server-confirmed values by tick, the samples it yields,
// and the per-frame step that places each interpolated component between the two samples enclosing the
// interpolation timeline's time (holding the newest one once time has passed it).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/ecs/fwd.hpp"
#include "engine/net/replication_receive.hpp"
#include "engine/net/session_settings.hpp"
#include "engine/net/timeline.hpp"

namespace engine::net {

// The update step the game orders against: interpolated components are placed here.
enum class InterpolationSet { Interpolate };

// One confirmation of one component: its value, its removal, or a confirmation of the entity that did
// not carry the component (it kept its value).
struct ConfirmedEntry {
    enum class Kind : std::uint8_t { Value, Removal, Unchanged };
    std::uint32_t tick = 0;
    Kind kind = Kind::Value;
    ErasedValue value;  // only with Value
};

struct ConfirmedSample {
    std::uint32_t tick = 0;
    const void* value = nullptr;
};

// On an interpolated entity, per interpolated function: its confirmations in tick order, oldest first.
struct ConfirmedHistory {
    static constexpr std::size_t max_entries = 64;
    struct Component {
        std::uint16_t function = 0;
        std::vector<ConfirmedEntry> entries;
    };
    std::vector<Component> components;

    const Component* of(std::uint16_t function) const;
    // Keeps tick order; an entry of a tick already held replaces it. The oldest go beyond the bound.
    void add(std::uint16_t function, ConfirmedEntry entry);
};

// The samples of one component's entries: a value yields its own; an unchanged mark yields one at its
// tick with the value of the latest earlier entry that is not a mark, when that entry is a value; a
// removal yields none.
std::vector<ConfirmedSample> confirmed_samples(const ConfirmedHistory::Component& history);
// The two newest samples (older, newer), or fewer when there are not two.
struct NewestSamples {
    std::optional<ConfirmedSample> older;
    std::optional<ConfirmedSample> newer;
};
NewestSamples newest_samples(const ConfirmedHistory::Component& history);

// Routes a received value of an interpolated component into the entity's history; the first one is also
// put on the entity, so it has something to show before interpolation starts. An empty value is the
// server's removal: the component goes at once.
void record_interpolated(World& world, std::uint16_t function, Entity entity, const ErasedValue& value,
                         std::uint32_t tick);
// The same for a live entity, with the function's entry already at hand.
void record_interpolated(World& world, const ReplicationFunction& f, std::uint16_t function, Entity entity,
                         const ErasedValue& value, std::uint32_t tick);

// Each frame: unchanged marks and removals from this frame's confirmations, then every interpolated
// component placed at the interpolation time, then the entries nothing will read again dropped.
void interpolate_confirmed(World& world);

struct InterpolationPlugin {
    void build(App& app) const;
};

}  // namespace engine::net

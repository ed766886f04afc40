// The client's place in time against the server, and the inputs it recorded per tick: time sync writes
// the two timelines, the input hand-off writes the inputs, prediction and interpolation read both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace engine::net {

// The client's input timeline: synchronised with the server's once time sync has placed it. The client's
// own tick is the fixed clock's tick count, cut to 32 bits as the packet header carries it.
struct InputTimelineSync {
    bool synced = false;
    double relative_speed = 1.0;
};

// The interpolation timeline: the server tick whose confirmed states are drawn and how far (0 ≤ fraction
// < 1) it has advanced into the next one.
struct InterpolationTimeline {
    std::uint32_t tick = 0;
    float fraction = 0.0f;
    bool synced = false;
};

// On a controlled entity: the layer captures this entity's input of type T as this client's input.
template <class T>
struct InputMarker {};

// The entity's current input of type T: written by the game each fixed tick, buffered by the layer for the
// tick and sent in the next input message.
template <class T>
struct ActionState {
    T value{};
    friend bool operator==(const ActionState&, const ActionState&) = default;
};

// The inputs this client recorded for one entity, by tick: sent again for redundancy and replayed in a
// rollback. A ring of the newest ticks; ticks compare wrapping. It holds five frames of the longest a
// frame may run (a quarter of a second, 15 ticks at 60 per second, a little more while running fast).
template <class T>
class InputHistory {
  public:
    static constexpr std::size_t capacity = 128;

    void record(std::uint32_t tick, const T& value) {
        Slot& slot = slots_[tick % capacity];
        slot.tick = tick;
        slot.value = value;
    }
    std::optional<T> at(std::uint32_t tick) const {
        const Slot& slot = slots_[tick % capacity];
        if (!slot.value || slot.tick != tick) return std::nullopt;
        return slot.value;
    }
    void clear() { slots_ = {}; }

  private:
    struct Slot {
        std::uint32_t tick = 0;
        std::optional<T> value;
    };
    std::array<Slot, capacity> slots_{};
};

}  // namespace engine::net

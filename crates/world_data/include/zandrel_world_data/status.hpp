// Status effects that hold a character, as ticks left of each; 0 means the effect does not hold.
#pragma once

#include <cstdint>

#include "zandrel_world_data/wire.hpp"

namespace zandrel_world_data::status {

struct StatusEffectState {
    std::uint32_t knockdowned_ticks = 0;
    std::uint32_t stunned_ticks = 0;
    std::uint32_t silenced_ticks = 0;
    std::uint32_t disarmed_ticks = 0;
    std::uint32_t rooted_ticks = 0;
    friend bool operator==(const StatusEffectState&, const StatusEffectState&) = default;
};

}  // namespace zandrel_world_data::status

namespace zandrel_world_data {
ZANDREL_WIRE_CODEC(status::StatusEffectState)
}  // namespace zandrel_world_data

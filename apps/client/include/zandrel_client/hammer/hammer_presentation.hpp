// The hammer's presentation values: how long its turn-over lasts and how it scales and bends, built once
// at start-up from the hammer design record and the tick rate.
#pragma once

#include <cstdint>
#include <optional>

#include "zandrel_design/records.hpp"
#include "zandrel_simulation/combat/hammer_attack.hpp"

namespace zandrel_client::hammer {

// Read-only resource.
struct HammerPresentationRules {
    zandrel_simulation::HammerAttackRules attack;
    std::uint32_t turn_ticks = 1;  // the turn-over at the end of the embedded phase, at least 1
    float scale_at_full_reach = 1.0f;
    float scale_at_full_charge = 1.0f;
    float maximum_inward_pull_ratio = 0.0f;

    // None when the design record is not valid; turn_ticks = max(1, round(0.15 × rate)) in single
    // precision, halves away from zero, saturated to u32.
    static std::optional<HammerPresentationRules> from_design(
        const zandrel_design::HammerDesign& design, std::uint32_t ticks_per_second,
        const zandrel_simulation::HammerAttackRules& attack);

    friend bool operator==(const HammerPresentationRules&, const HammerPresentationRules&) = default;
};

}  // namespace zandrel_client::hammer

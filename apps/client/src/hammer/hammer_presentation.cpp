// Building the hammer's presentation values from its design record.
#include "zandrel_client/hammer/hammer_presentation.hpp"

#include <algorithm>

#include "engine/core/numeric.hpp"

namespace zandrel_client::hammer {

// Turns a valid design and the tick rate into presentation rules, copying the attack rules along;
// an invalid design gives no rules at all.
std::optional<HammerPresentationRules> HammerPresentationRules::from_design(
    const zandrel_design::HammerDesign& design, std::uint32_t ticks_per_second,
    const zandrel_simulation::HammerAttackRules& attack) {
    if (!design.is_valid()) return std::nullopt;
    // The turn-over lasts 0.15 s: 60 ticks per second give 9 ticks.
    const float turn = engine::round_half_away_from_zero(static_cast<float>(ticks_per_second) * 0.15f);
    HammerPresentationRules rules;
    rules.attack = attack;
    // At 3 ticks per second the rounding gives 0, which is raised to 1.
    rules.turn_ticks = std::max<std::uint32_t>(1, engine::saturating_cast<std::uint32_t>(turn));
    rules.scale_at_full_reach = design.scale_at_full_reach;
    rules.scale_at_full_charge = design.scale_at_full_charge;
    rules.maximum_inward_pull_ratio = design.maximum_inward_pull_ratio;
    return rules;
}

}  // namespace zandrel_client::hammer

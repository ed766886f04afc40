// Status countdown and damage resolution.
#include "zandrel_simulation/status.hpp"

#include <cmath>

#include "engine/core/numeric.hpp"
#include "engine/ecs/ecs.hpp"

namespace zandrel_simulation {

using zandrel_world_data::status::StatusEffectState;

namespace {
// Runs status timers down by one per tick and takes dealt damage off health. Both functions update
// components in place: one walks the carriers' five timers, the other follows each message to its
// target. Timers stop at 0, because an unsigned decrement there would wrap to 4294967295 ticks.
void count_down(std::uint32_t& ticks) {
    if (ticks > 0) --ticks;
}
}  // namespace

void tick_status_effects(StatusCarriers characters) {
    for (auto [status_mut] : characters) {
        StatusEffectState& status = *status_mut;
        count_down(status.knockdowned_ticks);
        count_down(status.stunned_ticks);
        count_down(status.silenced_ticks);
        count_down(status.disarmed_ticks);
        count_down(status.rooted_ticks);
    }
}

void apply_damage(engine::MessageReader<DamageDealt> messages, DamageTargets targets) {
    for (const DamageDealt& message : messages.read()) {
        // Zero, negative and non-finite amounts are dropped; subtracting a negative one would
        // heal.
        if (!std::isfinite(message.amount) || !(message.amount > 0.0f)) continue;
        auto row = targets.get(message.target);
        if (!row) continue;
        auto [health, dash] = *row;
        // A target without a dash component takes damage normally.
        if (dash != nullptr && dash->invulnerable) continue;
        // NaN-ignoring, so a corrupt replicated health ends at 0 rather than staying NaN.
        health->current = engine::nan_max(health.get().current - message.amount, 0.0f);
    }
}

}  // namespace zandrel_simulation

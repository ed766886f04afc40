// Timed status effects and the one place where damage is subtracted. Every cause of damage writes a
// DamageDealt during the tick; apply_damage settles them all in the resolution set.
#pragma once

#include "engine/ecs/fwd.hpp"
#include "zandrel_simulation/damage.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/status.hpp"

namespace zandrel_simulation {

// Counts every running status down by one tick; counters at 0 stay there.
using StatusCarriers = engine::Query<engine::Mut<zandrel_world_data::status::StatusEffectState>>;
void tick_status_effects(StatusCarriers characters);

// Subtracts the tick's damage, in the order written. Amounts that are not finite and positive, targets
// that are gone or have no health, and targets inside a dash's invulnerable window are skipped; health
// never drops below 0.
using DamageTargets = engine::Query<engine::Mut<zandrel_world_data::combat::CharacterHealth>,
                                    engine::Option<const zandrel_world_data::movement::DashState&>>;
void apply_damage(engine::MessageReader<DamageDealt> messages, DamageTargets targets);

}  // namespace zandrel_simulation

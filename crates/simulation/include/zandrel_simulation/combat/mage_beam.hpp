// Server-side damage of the mage's eye beams: each beam in flight hits the nearest living character in its
// segment unless a world collider stands nearer, and ends on a hit, a collider or its range.
#pragma once

#include "engine/ecs/access.hpp"
#include "engine/ecs/message.hpp"
#include "engine/ecs/query.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_simulation/combat/mage_attack.hpp"
#include "zandrel_simulation/damage.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"

namespace zandrel_simulation {

using BeamAttackers = engine::Query<engine::Entity, engine::Mut<zandrel_world_data::combat::MageAttackState>>;
using BeamTargets = engine::Query<engine::Entity, const zandrel_world_data::identity::SelectedCharacter&,
                                  const zandrel_world_data::movement::WorldPosition&,
                                  const zandrel_world_data::movement::BodyFacing&,
                                  engine::Option<const zandrel_world_data::life::CharacterLifeState&>>;
void apply_mage_beam_damage(engine::Res<MageAttackRules> rules,
                            engine::Res<zandrel_content::derived::CharacterHurtGeometryCatalog> hurt,
                            engine::Res<zandrel_content::derived::WorldCollisionGeometryCatalog> world,
                            BeamAttackers attackers, BeamTargets targets,
                            engine::MessageWriter<DamageDealt> damage);

}  // namespace zandrel_simulation

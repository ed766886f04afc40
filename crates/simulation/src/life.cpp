// Character life: death, confirmation and respawn, revival, and the freeze of the non-living.
#include "zandrel_simulation/life.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/numeric.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_simulation/respawn.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"
#include "zandrel_simulation/ticks.hpp"

namespace zandrel_simulation {

using zandrel_content::derived::CharacterHurtGeometry;
using zandrel_content::derived::CharacterHurtGeometryCatalog;
using zandrel_world_data::combat::CharacterHealth;
using zandrel_world_data::combat::HammerAttackState;
using zandrel_world_data::identity::SelectedCharacter;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::life::DeathConfirmationState;
using zandrel_world_data::life::RespawnState;
using zandrel_world_data::life::RevivalState;
using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::movement::DashState;
using zandrel_world_data::movement::MovementDirection;
using zandrel_world_data::movement::MovementVelocity;
using zandrel_world_data::movement::RunState;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::respawn::SpawnLayout;
using zandrel_world_data::respawn::SpawnPoint;

namespace {

// Alive, holding the button, and neither knocked down, stunned nor disarmed (silence and roots do not
// keep anyone from helping).
bool able_reviver(const LifeSnapshot& s) {
    if (s.life != CharacterLifeState::Alive || !s.confirm_pressed) return false;
    // A snapshot without a status counts as unaffected, so a missing component does not stop
    // anyone from helping.
    if (!s.status) return true;
    return s.status->knockdowned_ticks == 0 && s.status->stunned_ticks == 0 && s.status->disarmed_ticks == 0;
}

// Everything one character's transition needs besides its own components.
struct LifePass {
    // The members only borrow their data. The vectors behind the spans must outlive the pass and
    // must not grow while it is in use.
    const CharacterLifeRules& rules;
    const CharacterHurtGeometryCatalog* catalog;
    std::span<const LifeSnapshot> snapshots;
    std::span<const RespawnActor> actors;
    std::span<const SpawnCandidate> spawns;
};

// The smallest ActorId among the qualifying revivers over this body, if any.
std::optional<std::uint64_t> find_reviver(const LifePass& pass, engine::Entity dead,
                                          const SelectedCharacter* key, const WorldPosition& position,
                                          const BodyFacing* facing) {
    std::optional<std::uint64_t> best;
    for (const LifeSnapshot& s : pass.snapshots) {
        // A body cannot revive itself, even if its snapshot would otherwise qualify.
        if (s.entity == dead || !able_reviver(s)) continue;
        // Comparing ids before testing geometry avoids needless overlap tests, and the result does
        // not depend on snapshot order. With overlapping revivers 7, 3 and 5, 7 is taken first, 3
        // replaces it, and 5 is skipped untested.
        if (best && *best <= s.actor_id) continue;
        if (bodies_overlap(s.entity, key, &position, facing, pass.catalog, pass.snapshots)) best = s.actor_id;
    }
    return best;
}

// Applies the same conditions as find_reviver, but to the one reviver already chosen. A helper
// with a smaller id who arrives later therefore does not take over a running revival.
bool reviver_still_qualifies(const LifePass& pass, engine::Entity dead, std::uint64_t reviver_id,
                             const SelectedCharacter* key, const WorldPosition& position,
                             const BodyFacing* facing) {
    for (const LifeSnapshot& s : pass.snapshots) {
        if (s.actor_id != reviver_id || s.entity == dead || !able_reviver(s)) continue;
        if (bodies_overlap(s.entity, key, &position, facing, pass.catalog, pass.snapshots)) return true;
    }
    return false;
}

// The working copy of one character's life components.
struct LifeRecord {
    std::uint64_t actor_id;
    engine::Entity entity;
    WorldPosition position;
    CharacterHealth health;
    CharacterLifeState state;
    DeathConfirmationState confirmation;
    RevivalState revival;
    RespawnState respawn;
    bool pressed;
    // Both pointers are null when the character has no such component. Without a selected
    // character, a full confirmation cannot lead to a respawn.
    const SelectedCharacter* selected;
    const BodyFacing* facing;
};

// Handles one tick of holding the confirm button, whether the character was dead, already
// confirming or being revived. Holding long enough leads to a respawn, and any revival in progress
// is thrown away.
void confirmation_step(const LifePass& pass, LifeRecord& c) {
    const std::uint32_t n = pass.rules.death_confirmation_ticks;
    c.state = CharacterLifeState::DeathConfirming;
    // The uncapped value decides completion while the stored one is capped at n. With n = 3 the
    // third held tick completes. If no spot is found then, the stored 3 becomes t = 4 on the next
    // held tick, which passes the test again.
    const std::uint32_t t = engine::saturating_increment(c.confirmation.held_ticks);
    c.confirmation.held_ticks = std::min(t, n);
    c.revival = RevivalState{};
    if (t < n || c.selected == nullptr) return;
    // The search gets the number this respawn would have, but it is stored only on success.
    // Repeated failed searches therefore all use the same count.
    const std::uint32_t count = engine::saturating_increment(c.respawn.count);
    const auto spot = choose_respawn_position(c.actor_id, count, c.position, c.selected, c.facing,
                                              pass.rules.spawn_respawn_radius_meters, pass.spawns,
                                              pass.actors, pass.catalog);
    // Without a free spot the confirmation stays full and the search runs again on the next held tick.
    if (!spot) return;
    // Position, health, state, progress and count change together only once a spot is known, so a
    // failed search leaves the body where it lies.
    c.position = *spot;
    c.health.current = pass.rules.respawn_health_fraction * c.health.maximum;
    c.state = CharacterLifeState::Alive;
    c.confirmation.held_ticks = 0;
    c.respawn.count = count;
}

// Releasing the button loses progress one tick at a time instead of all at once. The check keeps
// the unsigned counter from wrapping below zero.
void drain_confirmation(LifeRecord& c) {
    if (c.confirmation.held_ticks > 0) --c.confirmation.held_ticks;
}

// Runs only the case for the state the character had on entry. Someone who dies in this tick
// becomes Dead now, and confirmation or a search for a reviver starts on the next pass at the
// earliest.
void transition(const LifePass& pass, LifeRecord& c) {
    switch (c.state) {
        case CharacterLifeState::Alive:
            if (c.health.current <= 0.0f) {
                c.health.current = 0.0f;
                c.state = CharacterLifeState::Dead;
            }
            // Clearing these on every living tick ensures that a new death starts without leftover
            // progress.
            c.confirmation.held_ticks = 0;
            c.revival = RevivalState{};
            return;
        case CharacterLifeState::Dead:
            // Each state other than Alive pins health to zero, so health added from elsewhere
            // cannot bring the character back. Only a respawn or a completed revival restores it.
            c.health.current = 0.0f;
            // The owner's own button comes first: while it is held, no reviver is searched for.
            if (c.pressed) {
                confirmation_step(pass, c);
                return;
            }
            drain_confirmation(c);
            if (const auto reviver = find_reviver(pass, c.entity, c.selected, c.position, c.facing)) {
                c.state = CharacterLifeState::Reviving;
                // Progress starts at zero and the first tick is counted on the next pass. With
                // revival_ticks = 60, the revival completes 60 passes after this one if it is not
                // interrupted.
                c.revival = RevivalState{*reviver, 0};
            }
            return;
        case CharacterLifeState::DeathConfirming:
            c.health.current = 0.0f;
            if (c.pressed) {
                confirmation_step(pass, c);
                return;
            }
            // Letting go returns to Dead and drains one tick. The search for a reviver waits until
            // the next pass, when the Dead case runs.
            c.state = CharacterLifeState::Dead;
            drain_confirmation(c);
            return;
        case CharacterLifeState::Reviving: {
            c.health.current = 0.0f;
            if (c.pressed) {
                // The owner gives up on being revived and confirms instead.
                confirmation_step(pass, c);
                return;
            }
            const bool qualifies = c.revival.reviver_actor_id &&
                                   reviver_still_qualifies(pass, c.entity, *c.revival.reviver_actor_id,
                                                           c.selected, c.position, c.facing);
            // Losing the reviver discards all revival progress. Another helper can be picked on
            // the next pass but starts from zero. Confirmation progress stays untouched during a
            // revival, so it is still there when the state falls back to Dead.
            if (!qualifies) {
                c.state = CharacterLifeState::Dead;
                c.revival = RevivalState{};
                return;
            }
            const std::uint32_t m = pass.rules.revival_ticks;
            const std::uint32_t t = engine::saturating_increment(c.revival.held_ticks);
            c.revival.held_ticks = std::min(t, m);
            // A revived character gets up where it lies, and its respawn count does not change,
            // unlike after a respawn.
            if (t >= m) {
                c.health.current = pass.rules.revival_health_fraction * c.health.maximum;
                c.state = CharacterLifeState::Alive;
                c.confirmation.held_ticks = 0;
                c.revival = RevivalState{};
            }
            return;
        }
    }
}

}  // namespace

// Converts design seconds, degrees and percentages into ticks, radians and fractions. A zero tick
// rate or an invalid health configuration yields an error instead of partly filled rules.
engine::Result<CharacterLifeRules, CharacterLifeConfigError> CharacterLifeRules::from_design(
    std::uint32_t ticks_per_second, const zandrel_design::HealthConfig& health) {
    if (ticks_per_second == 0 || !health.is_valid()) return engine::Err(CharacterLifeConfigError{});
    CharacterLifeRules rules;
    rules.seconds_per_tick = 1.0f / static_cast<float>(ticks_per_second);
    rules.death_confirmation_ticks = seconds_to_ticks(health.death_confirmation_seconds, ticks_per_second);
    rules.revival_ticks = seconds_to_ticks(health.revival_seconds, ticks_per_second);
    const float initial = degrees_to_radians(health.death_confirmation_initial_degrees_per_second);
    const float maximum = degrees_to_radians(health.death_confirmation_max_degrees_per_second);
    rules.death_confirmation_initial_radians_per_second = initial;
    // This is the constant acceleration that takes the angular speed from its initial to its
    // maximum value over the confirmation time. Going from 1 to 4 radians per second in 3 seconds
    // gives 1 radian per second squared.
    rules.death_confirmation_radians_per_second_squared =
        (maximum - initial) / health.death_confirmation_seconds;
    rules.revival_health_fraction = percent_to_fraction(health.revival_health_percent);
    rules.respawn_health_fraction = percent_to_fraction(health.respawn_health_percent);
    rules.spawn_respawn_radius_meters = health.spawn_respawn_radius_meters;
    return rules;
}

// Takes a float so that callers can pass values between two ticks. With 120 confirmation ticks, 30
// gives 0.25, and anything above 120 stays at 1.
float CharacterLifeRules::confirmation_progress(float ticks) const {
    const float share = ticks / static_cast<float>(death_confirmation_ticks);
    return engine::nan_min(engine::nan_max(share, 0.0f), 1.0f);
}

// Tells whether a reviver's body touches a dead one. The reviver is taken from the snapshots and
// the dead body from the arguments. Anything missing, be it the catalog, a component or a
// geometry, counts as no overlap, so a revival cannot start or continue without it.
bool bodies_overlap(engine::Entity reviver, const SelectedCharacter* dead_character,
                    const WorldPosition* dead_position, const BodyFacing* dead_facing,
                    const CharacterHurtGeometryCatalog* catalog, std::span<const LifeSnapshot> snapshots) {
    if (dead_character == nullptr || dead_position == nullptr || dead_facing == nullptr || catalog == nullptr)
        return false;
    const auto it = std::find_if(snapshots.begin(), snapshots.end(),
                                 [&](const LifeSnapshot& s) { return s.entity == reviver; });
    if (it == snapshots.end() || !it->asset_key || !it->facing || !it->position) return false;
    const CharacterHurtGeometry* reviver_geometry = hurt_geometry_for(catalog, *it->asset_key);
    const CharacterHurtGeometry* dead_geometry = hurt_geometry_for(catalog, dead_character->value);
    if (reviver_geometry == nullptr || dead_geometry == nullptr) return false;

    // The reviver is posed upright while the dead body gets the dead scale and angle, so the test
    // is made against the body as it lies.
    const PoseTransform reviver_pose = character_pose(glm::vec2(it->position->x, it->position->y),
                                                      reviver_geometry->authored_facing, *it->facing);
    const PoseTransform dead_pose =
        posed_hurt_transform(*dead_geometry, glm::vec2(dead_position->x, dead_position->y), *dead_facing,
                             kDeadBodyScale, kDeadBodyAngleRadians);
    // One touching pair of shapes is enough, and the search stops there.
    for (const auto& a : reviver_geometry->shapes)
        for (const auto& b : dead_geometry->shapes)
            if (components_overlap(a, reviver_pose, b, dead_pose)) return true;
    return false;
}

// Gathers a shared view of all characters if it is needed, moves each character through its life
// transition, then freezes those who are not alive. Every transition reads the same snapshots, so
// whether someone can help does not depend on which character is handled first.
void update_character_life(engine::Res<CharacterLifeRules> rules, engine::Res<SpawnLayout> layout,
                           engine::OptionRes<CharacterHurtGeometryCatalog> hurt_catalog,
                           LifeSnapshotSources snapshot_source, LifeCycleCharacters characters,
                           FreezableCharacters frozen) {
    // A living character's step reads nobody else: the view of everyone (taken before anything changes)
    // and the spawn candidates are gathered only when someone is not alive.
    bool anyone_not_alive = false;
    for (auto [entity, actor, position, health, life, confirmation, revival, respawn, intent, selected,
               facing] : characters) {
        if (life.get() != CharacterLifeState::Alive) {
            anyone_not_alive = true;
            break;
        }
    }
    std::vector<LifeSnapshot> snapshots;
    std::vector<RespawnActor> actors;
    std::vector<SpawnCandidate> spawns;
    if (anyone_not_alive) {
        for (auto [entity, actor, life, intent, selected, position, facing, status] : snapshot_source) {
            // Optional parts start empty and are filled only from components that exist.
            // bodies_overlap later treats the empty ones as no contact.
            LifeSnapshot s{entity,       actor.value, std::nullopt,   std::nullopt,
                           std::nullopt, life,        intent.pressed, std::nullopt};
            if (selected != nullptr) s.asset_key = selected->value;
            if (position != nullptr) s.position = *position;
            if (facing != nullptr) s.facing = *facing;
            if (status != nullptr) s.status = *status;
            // The respawn actor must be built before the snapshot is moved into its vector on the
            // next line.
            actors.push_back(RespawnActor{s.asset_key, s.actor_id, s.position, s.facing, s.life});
            snapshots.push_back(std::move(s));
        }
        spawns.reserve(layout->positions.size());
        // Each spawn point is identified by its index in the layout, so the order of the positions
        // matters.
        for (std::size_t i = 0; i < layout->positions.size(); ++i)
            spawns.push_back({SpawnPoint{engine::saturating_cast<std::uint32_t>(static_cast<double>(i))},
                              layout->positions[i]});
    }

    // If everyone is alive the three lists are empty, which is fine because the Alive case never
    // reads the pass. Without a catalog the pointer is null and no revival can take place.
    const LifePass pass{*rules, hurt_catalog ? &*hurt_catalog : nullptr, snapshots, actors, spawns};
    for (auto [entity, actor, position, health, life, confirmation, revival, respawn, intent, selected,
               facing] : characters) {
        LifeRecord c{
            actor.value,   entity,        position.get(), health.get(), life.get(), confirmation.get(),
            revival.get(), respawn.get(), intent.pressed, selected,     facing};
        // The maximum must be cleaned first because it bounds the current value on the next line.
        // With a maximum of 100, a current value of 130 becomes 100, while -5 becomes 0 and a
        // living character dies in this same pass.
        c.health.maximum = engine::nan_max(c.health.maximum, 0.0f);
        c.health.current = engine::nan_min(engine::nan_max(c.health.current, 0.0f), c.health.maximum);
        transition(pass, c);
        position.set_if_different(c.position);
        health.set_if_different(c.health);
        life.set_if_different(c.state);
        confirmation.set_if_different(c.confirmation);
        revival.set_if_different(c.revival);
        respawn.set_if_different(c.respawn);
    }

    // This loop comes after the transitions so that someone who died in this pass is stopped at
    // once. It resets the state on each pass while the character is not alive, which also undoes
    // movement or attacks set by other code in between.
    for (auto [life, velocity, direction, run, dash, hammer] : frozen) {
        if (life == CharacterLifeState::Alive) continue;
        // The components are optional in this query, so each one is tested before it is reset.
        if (velocity) velocity.set_if_different(MovementVelocity{});
        if (direction) direction.set_if_different(MovementDirection{});
        if (run) run.set_if_different(RunState{});
        if (dash) dash.set_if_different(DashState{});
        if (hammer) hammer.set_if_different(HammerAttackState{});
    }
}

}  // namespace zandrel_simulation

// Resolves overlaps that already exist (authoritative form only): characters are pushed apart in shares of
// their movement masses, and out of world colliders by at most a fixed distance per tick.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/ecs/fwd.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_simulation {

// Why `WorldSeparationStep` could not be built.
struct SeparationConfigError {
    enum class Kind { InvalidRate, ZeroTickRate };
    Kind kind = Kind::InvalidRate;

    std::string_view text() const;
    std::string debug() const;
    friend bool operator==(const SeparationConfigError&, const SeparationConfigError&) = default;
};

// The farthest the world separation may move a character in one tick.
struct WorldSeparationStep {
    float meters_per_tick = 0.0f;

    // rate / ticks_per_second in single precision; the tick rate must be above zero, the rate finite and
    // above zero.
    static engine::Result<WorldSeparationStep, SeparationConfigError> from_rate(
        float meters_per_second, std::uint32_t ticks_per_second);
};

// One character taken into the separation of characters from each other.
struct ResolvedActor {
    engine::Entity entity;
    const zandrel_content::derived::CharacterCollisionGeometry* geometry = nullptr;
    std::uint64_t actor_id = 0;
    PoseTransform transform;
    Aabb bounds;
    float mass = 0.0f;
};

// Every push is lengthened by this much so that separated characters end up just apart, not touching.
inline constexpr float kSeparationClearance = 0.001f;

using SeparableActors = engine::Query<
    engine::Entity, const zandrel_world_data::identity::ActorId&,
    const zandrel_world_data::identity::SelectedCharacter&, const zandrel_world_data::movement::BodyFacing&,
    const zandrel_world_data::mass::CharacterMass&, engine::Mut<zandrel_world_data::movement::WorldPosition>,
    engine::Option<const zandrel_world_data::subworld::SubworldId&>>;
void separate_overlapping_characters(
    engine::Res<zandrel_content::derived::CharacterCollisionGeometryCatalog> characters,
    SeparableActors actors);

using SeparableBodies = engine::Query<const zandrel_world_data::identity::SelectedCharacter&,
                                      const zandrel_world_data::movement::BodyFacing&,
                                      engine::Mut<zandrel_world_data::movement::WorldPosition>,
                                      engine::Option<const zandrel_world_data::subworld::SubworldId&>>;
void separate_characters_from_world(
    engine::Res<WorldSeparationStep> step,
    engine::Res<zandrel_content::derived::CharacterCollisionGeometryCatalog> characters,
    engine::Res<zandrel_content::derived::WorldCollisionGeometryCatalog> world,
    engine::Res<WorldColliderGrid> grid, SeparableBodies bodies);

}  // namespace zandrel_simulation

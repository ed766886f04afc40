// Where a character comes back after confirming its death: spawn points nearest first, and around each a
// fixed sequence of candidate spots drawn from a disc with a generator seeded by the character's id, its
// respawn count and the spawn point, so that the predicting client and the server pick the same spot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zandrel_content/derived/characters.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/respawn.hpp"

namespace zandrel_simulation {

// One entry of the spawn list, in layout order.
struct SpawnCandidate {
    zandrel_world_data::respawn::SpawnPoint point{};
    zandrel_world_data::movement::WorldPosition position{};
};

// A character as it stood at the start of the life pass; only living ones can block a spot.
struct RespawnActor {
    std::optional<std::string> asset_key;
    std::uint64_t actor_id = 0;
    std::optional<zandrel_world_data::movement::WorldPosition> position;
    std::optional<zandrel_world_data::movement::BodyFacing> facing;
    zandrel_world_data::life::CharacterLifeState life = zandrel_world_data::life::CharacterLifeState::Alive;
};

// The SplitMix64 finaliser (wrapping 64-bit arithmetic).
std::uint64_t splitmix64_mix(std::uint64_t z);

// The hurt geometry filed under `asset_key`, or nullptr (no catalog, an empty key, no entry).
const zandrel_content::derived::CharacterHurtGeometry* hurt_geometry_for(
    const zandrel_content::derived::CharacterHurtGeometryCatalog* catalog, std::string_view asset_key);

// Candidate try `attempt` around spawn point `spawn_index` for respawn number `respawn_count`, as an offset
// from the spawn position (radius already clamped at 0).
zandrel_world_data::movement::Position respawn_offset(std::uint64_t actor_id, std::uint32_t respawn_count,
                                                      std::uint32_t spawn_index, std::uint32_t attempt,
                                                      float radius);

// The first free candidate spot, or nothing: no selected character, facing, catalog or hurt geometry, no
// spawn point, or all 64 tries of every spawn point blocked. `respawn_count` is the count the character will
// have after this respawn. Changes nothing.
std::optional<zandrel_world_data::movement::WorldPosition> choose_respawn_position(
    std::uint64_t actor_id, std::uint32_t respawn_count, zandrel_world_data::movement::WorldPosition died_at,
    const zandrel_world_data::identity::SelectedCharacter* selected,
    const zandrel_world_data::movement::BodyFacing* facing, float radius,
    std::span<const SpawnCandidate> spawns, std::span<const RespawnActor> actors,
    const zandrel_content::derived::CharacterHurtGeometryCatalog* catalog);

}  // namespace zandrel_simulation

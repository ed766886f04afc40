// Placing a character's collision shapes for the blocking and the separation: its catalog entry, pose and
// box, and the world colliders placed once per run, shared so that both systems see them the same way.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_simulation::detail {

// A character placed for collision: its catalog entry, pose and box.
struct PosedCharacter {
    const zandrel_content::derived::CharacterCollisionGeometry* geometry;
    PoseTransform pose;
    Aabb bounds;
};

// None for a character on the tile grid, without a catalog entry, or without a finite box.
std::optional<PosedCharacter> pose_for_collision(
    const zandrel_content::derived::CharacterCollisionGeometryCatalog& catalog,
    const zandrel_world_data::identity::SelectedCharacter& selected, glm::vec2 position,
    zandrel_world_data::movement::BodyFacing facing,
    const zandrel_world_data::subworld::SubworldId* subworld);

// World colliders placed on first use within one system run, each at most once however many characters
// ask about it. Slots are by catalog index, so nothing outlives the run that filled them.
class WorldPlacements {
  public:
    explicit WorldPlacements(const std::vector<zandrel_content::derived::PlacedCollisionGeometry>& world)
        : world_(world), slot_of_(world.size(), kUnplaced) {}

    // `index` must lie within the catalog.
    const PlacedComponent& at(std::uint32_t index);

  private:
    static constexpr std::uint32_t kUnplaced = UINT32_MAX;
    const std::vector<zandrel_content::derived::PlacedCollisionGeometry>& world_;
    std::vector<std::uint32_t> slot_of_;
    std::deque<PlacedComponent> placed_;  // a deque, so that an answer stays valid while more are placed
};

}  // namespace zandrel_simulation::detail

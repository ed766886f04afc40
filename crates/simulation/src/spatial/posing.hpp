// Placing a character's collision shapes for the blocking and the separation: its catalog entry, pose and
// box, and the world colliders placed once per run, shared so that both systems see them the same way.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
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

// Poses characters for one system run. A crowd shares a handful of characters, so each one's catalog entry
// and the box of its vertices are found once per run rather than once per character; the posed box is
// then worked out from that box's corners, which gives the same numbers as placing every vertex.
class CollisionPoser {
  public:
    explicit CollisionPoser(const zandrel_content::derived::CharacterCollisionGeometryCatalog& catalog)
        : catalog_(catalog) {}

    // None for a character on the tile grid, without a catalog entry, or without a finite box. The
    // selected names must outlive the poser.
    std::optional<PosedCharacter> pose(const zandrel_world_data::identity::SelectedCharacter& selected,
                                       glm::vec2 position, zandrel_world_data::movement::BodyFacing facing,
                                       const zandrel_world_data::subworld::SubworldId* subworld);

  private:
    struct Known {
        std::string_view name;
        const zandrel_content::derived::CharacterCollisionGeometry* geometry;
        // The box of the unposed vertices; none when there are no vertices or one is not finite.
        std::optional<Aabb> local;
    };
    // Past this many different characters in one run the rest are looked up every time.
    static constexpr std::size_t kMaxKnown = 16;

    const zandrel_content::derived::CharacterCollisionGeometryCatalog& catalog_;
    std::array<Known, kMaxKnown> known_{};
    std::size_t known_count_ = 0;
};

// World colliders placed on first use within one system run, each at most once however many characters
// ask about it. Slots are by catalog index, so nothing outlives the run that filled them; a placements
// object kept from run to run is reset at the start of each and keeps its memory.
class WorldPlacements {
  public:
    WorldPlacements() = default;
    explicit WorldPlacements(const std::vector<zandrel_content::derived::PlacedCollisionGeometry>& world) {
        reset(world);
    }

    // Forgets every placement and answers from `world` from now on.
    void reset(const std::vector<zandrel_content::derived::PlacedCollisionGeometry>& world);

    // `index` must lie within the catalog.
    const PlacedComponent& at(std::uint32_t index);

  private:
    static constexpr std::uint32_t kUnplaced = UINT32_MAX;
    const std::vector<zandrel_content::derived::PlacedCollisionGeometry>* world_ = nullptr;
    std::vector<std::uint32_t> slot_of_;
    std::vector<std::uint32_t> filled_;  // the catalog indices placed since the reset, in slot order
    // A deque, so that an answer stays valid while more are placed; entries past the filled ones are
    // left from earlier runs and placed anew when reached.
    std::deque<PlacedComponent> placed_;
};

}  // namespace zandrel_simulation::detail

// Respawn placement.
#include "zandrel_simulation/respawn.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/numeric.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"

namespace zandrel_simulation {

using zandrel_content::derived::CharacterHurtGeometry;
using zandrel_content::derived::CharacterHurtGeometryCatalog;
using zandrel_world_data::identity::CharacterId;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::movement::Position;
using zandrel_world_data::movement::WorldPosition;

namespace {

// Chooses where a character reappears: spawn points are ranked by distance from the place of
// death, and pseudo-random spots around each are tried until the character's hurt shapes touch no
// other living character's. The spots are hashed from the actor id, respawn count, spawn index and
// attempt number, so equal inputs give equal spots without any stored random state. Geometry is
// looked up first, then blockers are gathered, and their shapes are placed while spots are tested.
// An empty result means that an input was missing or that every spot was blocked.
constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;
// Bounds the search: with 3 spawn points, at most 192 spots are tested.
constexpr std::uint32_t kTriesPerSpawnPoint = 64;

// The top 24 bits as a uniform value in [0, 1).
float unit_from_top_bits(std::uint64_t x) { return static_cast<float>(x >> 40) * 5.9604645e-8f; }

// Whether any of the placed shapes of one character touches any of the other's.
bool blocks(std::span<const PlacedComponent> own, std::span<const PlacedComponent> other) {
    for (const PlacedComponent& a : own)
        for (const PlacedComponent& b : other)
            if (components_overlap(a, b)) return true;
    return false;
}

}  // namespace

// The SplitMix64 finalizer. Each step is invertible modulo 2^64, so distinct inputs never collide;
// changing a shift or a multiplier moves the respawn spots.
std::uint64_t splitmix64_mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

const CharacterHurtGeometry* hurt_geometry_for(const CharacterHurtGeometryCatalog* catalog,
                                               std::string_view asset_key) {
    if (catalog == nullptr) return nullptr;
    const auto id = CharacterId::from_text(asset_key);
    if (!id) return nullptr;
    return catalog->character(*id);
}

Position respawn_offset(std::uint64_t actor_id, std::uint32_t respawn_count, std::uint32_t spawn_index,
                        std::uint32_t attempt, float radius) {
    // The count takes the high 32 bits, the index starts at bit 16 and the attempt fills the low
    // bits: count 2, index 3 and attempt 5 give 0x0000000200030005. The fields stay apart while
    // index and attempt are below 65536.
    const std::uint64_t key = (std::uint64_t{respawn_count} << 32) ^ (std::uint64_t{spawn_index} << 16);
    const std::uint64_t state = (key | attempt) ^ actor_id;
    const std::uint64_t x1 = splitmix64_mix(state + kGamma);
    const float angle = unit_from_top_bits(x1) * 6.2831855f;
    // The second draw hashes the first one's output, so angle and distance use different values.
    const std::uint64_t x2 = splitmix64_mix(x1 + kGamma);
    // The square root spreads the candidates evenly over the disc's area, not its radius.
    const float distance = std::sqrt(unit_from_top_bits(x2)) * radius;
    // With a radius of 4, a second draw of 0.25 gives a distance of 2. A zero radius puts every
    // attempt on the spawn point itself.
    return Position{distance * std::cos(angle), distance * std::sin(angle)};
}

std::optional<WorldPosition> choose_respawn_position(
    std::uint64_t actor_id, std::uint32_t respawn_count, WorldPosition died_at,
    const zandrel_world_data::identity::SelectedCharacter* selected, const BodyFacing* facing, float radius,
    std::span<const SpawnCandidate> spawns, std::span<const RespawnActor> actors,
    const CharacterHurtGeometryCatalog* catalog) {
    if (selected == nullptr || facing == nullptr || catalog == nullptr || spawns.empty()) return std::nullopt;
    const CharacterHurtGeometry* own = hurt_geometry_for(catalog, selected->value);
    if (own == nullptr) return std::nullopt;

    struct Ranked {
        float distance_squared;
        SpawnCandidate spawn;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(spawns.size());
    for (const SpawnCandidate& spawn : spawns) {
        const float dx = spawn.position.x - died_at.x;
        const float dy = spawn.position.y - died_at.y;
        ranked.push_back({dx * dx + dy * dy, spawn});
    }
    // Squared distances rank the same as real ones. The total order keeps the comparator valid
    // even for NaN, and equal distances go to the lower point index; input order matters only when
    // both agree.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        const auto order = engine::total_cmp(a.distance_squared, b.distance_squared);
        if (order != 0) return order < 0;
        return a.spawn.point.index < b.spawn.point.index;
    });

    // The blockers and their geometry do not depend on the spot, so look them up once.
    struct Blocker {
        const RespawnActor* actor;
        const CharacterHurtGeometry* geometry;
    };
    std::vector<Blocker> blockers;
    for (const RespawnActor& actor : actors) {
        // The respawning character must not block itself. Actors lacking a key, facing, position
        // or geometry cannot be placed, so they block nothing.
        if (actor.life != CharacterLifeState::Alive || actor.actor_id == actor_id) continue;
        if (!actor.asset_key || !actor.facing || !actor.position) continue;
        const CharacterHurtGeometry* geometry = hurt_geometry_for(catalog, *actor.asset_key);
        if (geometry != nullptr) blockers.push_back({&actor, geometry});
    }

    // The others stand still while the spots are tried: each is placed once, on the first try that
    // meets it, and the respawning character once per spot.
    std::vector<std::vector<PlacedComponent>> placed_blockers(blockers.size());
    std::vector<bool> blocker_placed(blockers.size(), false);
    // The returned span stays valid because the outer vector was sized up front and does not grow.
    const auto blocker_shapes = [&](std::size_t i) -> std::span<const PlacedComponent> {
        if (!blocker_placed[i]) {
            const RespawnActor& actor = *blockers[i].actor;
            const PoseTransform pose = character_pose(glm::vec2(actor.position->x, actor.position->y),
                                                      blockers[i].geometry->authored_facing, *actor.facing);
            place_components(blockers[i].geometry->shapes, pose, placed_blockers[i]);
            blocker_placed[i] = true;
        }
        return placed_blockers[i];
    };
    std::vector<PlacedComponent> own_shapes;

    // A negative or NaN radius becomes 0.
    const float r = engine::nan_max(radius, 0.0f);
    for (const Ranked& entry : ranked) {
        // All attempts at a nearer point are used up before the next point is tried, so a crowded
        // near point still wins if one of its spots is clear.
        for (std::uint32_t attempt = 0; attempt < kTriesPerSpawnPoint; ++attempt) {
            const Position offset =
                respawn_offset(actor_id, respawn_count, entry.spawn.point.index, attempt, r);
            const WorldPosition spot{entry.spawn.position.x + offset.x, entry.spawn.position.y + offset.y};
            const PoseTransform pose =
                character_pose(glm::vec2(spot.x, spot.y), own->authored_facing, *facing);
            place_components(own->shapes, pose, own_shapes);
            bool blocked = false;
            for (std::size_t i = 0; i < blockers.size() && !blocked; ++i) {
                blocked = blocks(own_shapes, blocker_shapes(i));
            }
            if (!blocked) return spot;
        }
    }
    return std::nullopt;
}

}  // namespace zandrel_simulation

// Catalog lookup, boxes of posed characters and world colliders placed once per run.
#include "posing.hpp"

#include <algorithm>
#include <cmath>

namespace zandrel_simulation::detail {

namespace {

// Characters on the Overworld's tile grid are left to the tile rules.
bool on_tile_grid(const zandrel_world_data::subworld::SubworldId* subworld) {
    return subworld != nullptr && subworld->value == 1;
}

const zandrel_content::derived::CharacterCollisionGeometry* collision_entry(
    const zandrel_content::derived::CharacterCollisionGeometryCatalog& catalog,
    const zandrel_world_data::identity::SelectedCharacter& selected) {
    const auto id = zandrel_world_data::identity::CharacterId::from_text(selected.value);
    if (!id) return nullptr;
    return catalog.character(*id);
}

// The box of every component's vertices under `pose`; empty without vertices or with a non-finite point.
std::optional<Aabb> posed_bounds(const zandrel_content::derived::CharacterCollisionGeometry& geometry,
                                 const PoseTransform& pose) {
    std::optional<Aabb> box;
    for (const auto& component : geometry.shapes) {
        for (const glm::vec2& vertex : component.geometry.vertices)
            if (!Aabb::grow(box, pose.apply(vertex))) return std::nullopt;
    }
    return box;
}

// The box of the unposed vertices; none without vertices or with a vertex that is not finite.
std::optional<Aabb> local_bounds(const zandrel_content::derived::CharacterCollisionGeometry& geometry) {
    std::optional<Aabb> box;
    for (const auto& component : geometry.shapes) {
        for (const glm::vec2& vertex : component.geometry.vertices)
            if (!Aabb::grow(box, vertex)) return std::nullopt;
    }
    return box;
}

// A character pose only mirrors along x and moves: x' = (t.x + v.x·s) + v.y·0 and y' = (t.y + v.x·0) + v.y.
// Adding a constant rounds monotonically and the zero products change no value, so each posed coordinate
// grows with its local one (reversed where mirrored): the posed box is the pose of the local box's corners,
// value for value. With a finite translation and finite local box an overflowing vertex shows in a corner,
// so a non-finite corner means exactly that some vertex is not finite.
std::optional<Aabb> posed_corners(const Aabb& local, const PoseTransform& pose) {
    const bool plain_pose = pose.x_axis.y == 0.0f && pose.y_axis.x == 0.0f && pose.y_axis.y == 1.0f &&
                            (pose.x_axis.x == 1.0f || pose.x_axis.x == -1.0f);
    if (!plain_pose) return std::nullopt;
    const bool mirrored = pose.x_axis.x < 0.0f;
    const glm::vec2 low = pose.apply({mirrored ? local.max.x : local.min.x, local.min.y});
    const glm::vec2 high = pose.apply({mirrored ? local.min.x : local.max.x, local.max.y});
    return Aabb{low, high};
}

}  // namespace

std::optional<PosedCharacter> CollisionPoser::pose(
    const zandrel_world_data::identity::SelectedCharacter& selected, glm::vec2 position,
    zandrel_world_data::movement::BodyFacing facing,
    const zandrel_world_data::subworld::SubworldId* subworld) {
    if (on_tile_grid(subworld)) return std::nullopt;
    const auto known_end = known_.begin() + static_cast<std::ptrdiff_t>(known_count_);
    const auto known = std::find_if(known_.begin(), known_end,
                                    [&](const Known& entry) { return entry.name == selected.value; });
    const Known* entry = known == known_end ? nullptr : &*known;
    Known looked_up;
    if (entry == nullptr) {
        looked_up.name = selected.value;
        looked_up.geometry = collision_entry(catalog_, selected);
        if (looked_up.geometry != nullptr) looked_up.local = local_bounds(*looked_up.geometry);
        if (known_count_ < kMaxKnown) {
            known_[known_count_] = looked_up;
            entry = &known_[known_count_++];
        } else {
            entry = &looked_up;
        }
    }
    if (entry->geometry == nullptr) return std::nullopt;
    const auto& geometry = *entry->geometry;
    const PoseTransform pose = character_pose(position, geometry.authored_facing, facing);
    std::optional<Aabb> bounds;
    const bool finite_translation = std::isfinite(position.x) && std::isfinite(position.y);
    const std::optional<Aabb> corners =
        entry->local && finite_translation ? posed_corners(*entry->local, pose) : std::nullopt;
    if (corners) {
        if (!std::isfinite(corners->min.x) || !std::isfinite(corners->min.y) ||
            !std::isfinite(corners->max.x) || !std::isfinite(corners->max.y)) {
            return std::nullopt;
        }
        bounds = corners;
    } else {
        bounds = posed_bounds(geometry, pose);
    }
    if (!bounds) return std::nullopt;
    return PosedCharacter{&geometry, pose, *bounds};
}

const PlacedComponent& WorldPlacements::at(std::uint32_t index) {
    std::uint32_t& slot = slot_of_[index];
    if (slot == kUnplaced) {
        const auto& entry = world_[index];
        slot = static_cast<std::uint32_t>(placed_.size());
        placed_.emplace_back(entry.geometry, PoseTransform::at(entry.position));
    }
    return placed_[slot];
}

}  // namespace zandrel_simulation::detail

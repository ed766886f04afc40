// Catalog lookup, boxes of posed characters and world colliders placed once per run.
#include "posing.hpp"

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

}  // namespace

std::optional<PosedCharacter> pose_for_collision(
    const zandrel_content::derived::CharacterCollisionGeometryCatalog& catalog,
    const zandrel_world_data::identity::SelectedCharacter& selected, glm::vec2 position,
    zandrel_world_data::movement::BodyFacing facing,
    const zandrel_world_data::subworld::SubworldId* subworld) {
    if (on_tile_grid(subworld)) return std::nullopt;
    const auto* geometry = collision_entry(catalog, selected);
    if (geometry == nullptr) return std::nullopt;
    const PoseTransform pose = character_pose(position, geometry->authored_facing, facing);
    const std::optional<Aabb> bounds = posed_bounds(*geometry, pose);
    if (!bounds) return std::nullopt;
    return PosedCharacter{geometry, pose, *bounds};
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

// Catalog lookup and boxes of posed characters.
#include "posing.hpp"

#include <cmath>

namespace zandrel_simulation::detail {

const zandrel_content::derived::CharacterCollisionGeometry* collision_entry(
    const zandrel_content::derived::CharacterCollisionGeometryCatalog& catalog,
    const zandrel_world_data::identity::SelectedCharacter& selected) {
    const auto id = zandrel_world_data::identity::CharacterId::new_(selected.value);
    if (!id) return nullptr;
    return catalog.character(*id);
}

std::optional<Aabb> posed_bounds(const zandrel_content::derived::CharacterCollisionGeometry& geometry,
                                 const PoseTransform& pose) {
    std::optional<Aabb> box;
    for (const auto& component : geometry.shapes) {
        for (const glm::vec2& vertex : component.geometry.vertices) {
            const glm::vec2 p = pose.apply(vertex);
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
            if (!box) {
                box = Aabb{p, p};
                continue;
            }
            box->min.x = p.x < box->min.x ? p.x : box->min.x;
            box->min.y = p.y < box->min.y ? p.y : box->min.y;
            box->max.x = p.x > box->max.x ? p.x : box->max.x;
            box->max.y = p.y > box->max.y ? p.y : box->max.y;
        }
    }
    return box;
}

}  // namespace zandrel_simulation::detail

// Catalog lookup, boxes of posed characters and world colliders placed once per run.
#include "posing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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
// Plain floats in the loop: a box kept in an optional lives in memory and stalls every step.
std::optional<Aabb> local_bounds(const zandrel_content::derived::CharacterCollisionGeometry& geometry) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float min_x = kInf;
    float min_y = kInf;
    float max_x = -kInf;
    float max_y = -kInf;
    bool finite = true;
    bool any = false;
    for (const auto& component : geometry.shapes) {
        for (const glm::vec2& v : component.geometry.vertices) {
            finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
            min_x = v.x < min_x ? v.x : min_x;
            min_y = v.y < min_y ? v.y : min_y;
            max_x = v.x > max_x ? v.x : max_x;
            max_y = v.y > max_y ? v.y : max_y;
        }
        any = any || !component.geometry.vertices.empty();
    }
    if (!any || !finite) return std::nullopt;
    return Aabb{{min_x, min_y}, {max_x, max_y}};
}

// A pose that only mirrors along x and moves, as every character pose is.
bool plain_pose(const PoseTransform& pose) {
    return pose.x_axis.y == 0.0f && pose.y_axis.x == 0.0f && pose.y_axis.y == 1.0f &&
           (pose.x_axis.x == 1.0f || pose.x_axis.x == -1.0f);
}

// A character pose only mirrors along x and moves: x' = (t.x + v.x·s) + v.y·0 and y' = (t.y + v.x·0) + v.y.
// Adding a constant rounds monotonically and the zero products change no value, so each posed coordinate
// grows with its local one (reversed where mirrored): the posed box is the pose of the local box's corners,
// value for value (a zero's sign aside, which no box test sees), so the zero products are left out. With a
// finite translation and finite local box an overflowing vertex shows in a corner, so a non-finite corner
// means exactly that some vertex is not finite. `pose` must be plain.
Aabb posed_corners(const Aabb& local, const PoseTransform& pose) {
    const bool mirrored = pose.x_axis.x < 0.0f;
    const glm::vec2 t = pose.translation;
    const float s = pose.x_axis.x;
    return Aabb{{t.x + (mirrored ? local.max.x : local.min.x) * s, t.y + local.min.y},
                {t.x + (mirrored ? local.min.x : local.max.x) * s, t.y + local.max.y}};
}

}  // namespace

std::optional<PosedCharacter> CollisionPoser::pose(
    const zandrel_world_data::identity::SelectedCharacter& selected, glm::vec2 position,
    zandrel_world_data::movement::BodyFacing facing,
    const zandrel_world_data::subworld::SubworldId* subworld) {
    // One named answer on every path, so that it is built where the caller receives it.
    std::optional<PosedCharacter> answer;
    if (on_tile_grid(subworld)) return answer;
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
    if (entry->geometry == nullptr) return answer;
    const auto& geometry = *entry->geometry;
    const PoseTransform pose = character_pose(position, geometry.authored_facing, facing);
    const bool finite_translation = std::isfinite(position.x) && std::isfinite(position.y);
    Aabb box;
    if (entry->local && finite_translation && plain_pose(pose)) {
        box = posed_corners(*entry->local, pose);
        if (!std::isfinite(box.min.x) || !std::isfinite(box.min.y) || !std::isfinite(box.max.x) ||
            !std::isfinite(box.max.y)) {
            return answer;
        }
    } else {
        const std::optional<Aabb> bounds = posed_bounds(geometry, pose);
        if (!bounds) return answer;
        box = *bounds;
    }
    answer = PosedCharacter{&geometry, pose, box};
    return answer;
}

void WorldPlacements::reset(const std::vector<zandrel_content::derived::PlacedCollisionGeometry>& world) {
    // Only the slots filled since the last reset are marked, so a reset costs what the run used.
    for (const std::uint32_t index : filled_) {
        if (index < slot_of_.size()) slot_of_[index] = kUnplaced;
    }
    filled_.clear();
    slot_of_.resize(world.size(), kUnplaced);
    world_ = &world;
}

const PlacedComponent& WorldPlacements::at(std::uint32_t index) {
    std::uint32_t& slot = slot_of_[index];
    if (slot == kUnplaced) {
        const auto& entry = (*world_)[index];
        slot = static_cast<std::uint32_t>(filled_.size());
        filled_.push_back(index);
        const PoseTransform pose = PoseTransform::at(entry.position);
        if (slot < placed_.size()) {
            placed_[slot].place(entry.geometry, pose);
        } else {
            placed_.emplace_back(entry.geometry, pose);
        }
    }
    return placed_[slot];
}

}  // namespace zandrel_simulation::detail

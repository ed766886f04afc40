// Movement blocking: every mover is judged against world colliders and against the others' current and
// moved poses, all taken before any velocity of this run was changed.
#include "zandrel_simulation/spatial/blocking.hpp"

#include <cmath>

#include "posing.hpp"
#include "zandrel_simulation/movement.hpp"

namespace zandrel_simulation {

namespace {

using zandrel_content::derived::CharacterCollisionGeometryCatalog;
using zandrel_content::derived::PlacedCollisionGeometry;
using zandrel_content::derived::WorldCollisionGeometryCatalog;
using zandrel_world_data::movement::MovementVelocity;

PosedCollider shifted(const PosedCollider& collider, glm::vec2 offset) {
    PosedCollider moved = collider;
    moved.transform.translation = collider.transform.translation + offset;
    moved.bounds = collider.bounds.shifted(offset);
    return moved;
}

float dot(glm::vec2 a, glm::vec2 b) { return a.x * b.x + a.y * b.y; }

struct Mover {
    PosedCollider current;
    glm::vec2 displacement;
    engine::Mut<MovementVelocity> velocity;
};

}  // namespace

std::optional<Separation> deepest_separation(const PosedCollider& subject,
                                             std::span<const PosedCollider> posed,
                                             const std::vector<PlacedCollisionGeometry>& world,
                                             const WorldColliderGrid& grid,
                                             std::vector<std::uint32_t>& scratch) {
    std::optional<Separation> deepest;
    const auto keep = [&](const std::optional<Separation>& found) {
        if (found && (!deepest || deeper_than(*found, *deepest))) deepest = found;
    };
    const auto& shapes = subject.geometry->shapes;
    grid.candidates(subject.bounds, scratch);
    for (const std::uint32_t index : scratch) {
        if (index >= world.size()) continue;
        const PlacedCollisionGeometry& entry = world[index];
        const PoseTransform entry_pose = PoseTransform::at(entry.position);
        for (const auto& component : shapes) {
            keep(component_set_separation(std::span(&component, 1), subject.transform, entry.geometry,
                                          entry_pose));
        }
    }
    for (const PosedCollider& other : posed) {
        if (other.entity == subject.entity || !other.bounds.touches(subject.bounds)) continue;
        keep(character_separation(shapes, subject.transform, other.geometry->shapes, other.transform));
    }
    return deepest;
}

void block_colliding_movement(
    engine::Res<MovementStep> step, engine::Res<CharacterCollisionGeometryCatalog> characters,
    engine::Res<WorldCollisionGeometryCatalog> world, engine::Res<WorldColliderGrid> grid,
    engine::Query<engine::Entity, const zandrel_world_data::identity::SelectedCharacter&,
                  const zandrel_world_data::movement::WorldPosition&,
                  const zandrel_world_data::movement::BodyFacing&, engine::Mut<MovementVelocity>,
                  engine::Option<const zandrel_world_data::subworld::SubworldId&>>
        movers) {
    if (characters->geometry_by_character.empty()) return;
    const float seconds_per_tick = step->seconds_per_tick;

    std::vector<PosedCollider> posed;
    std::vector<Mover> moving;
    for (auto [entity, selected, position, facing, velocity, subworld] : movers) {
        if (detail::on_tile_grid(subworld)) continue;
        const auto* geometry = detail::collision_entry(*characters, selected);
        if (geometry == nullptr) continue;
        const PoseTransform pose =
            character_pose({position.x, position.y}, geometry->authored_facing, facing);
        const std::optional<Aabb> bounds = detail::posed_bounds(*geometry, pose);
        if (!bounds) continue;
        const PosedCollider current{entity, geometry, pose, *bounds};
        const MovementVelocity& v = velocity.get();
        const glm::vec2 displacement{v.x * seconds_per_tick, v.y * seconds_per_tick};
        if (std::isfinite(displacement.x) && std::isfinite(displacement.y) &&
            (displacement.x != 0.0f || displacement.y != 0.0f)) {
            posed.push_back(shifted(current, displacement));
            moving.push_back(Mover{current, displacement, velocity});
        }
        posed.push_back(current);
    }

    std::vector<std::uint32_t> scratch;
    const auto& entries = world->geometries;
    const auto stop = [](const engine::Mut<MovementVelocity>& velocity) {
        *velocity = MovementVelocity{0.0f, 0.0f};
    };
    for (Mover& mover : moving) {
        const glm::vec2 d = mover.displacement;
        const std::optional<Separation> after =
            deepest_separation(shifted(mover.current, d), posed, entries, *grid, scratch);
        if (!after || after->depth == 0.0f) continue;

        const std::optional<Separation> now =
            deepest_separation(mover.current, posed, entries, *grid, scratch);
        if (now && now->depth > 0.0f) {
            // Already inside something: leaving is allowed, going deeper is not; pushing out is the
            // separation's job.
            if (dot(d, now->direction) < 0.0f) stop(mover.velocity);
            continue;
        }

        const float k = dot(d, after->direction);
        if (k >= 0.0f) {
            stop(mover.velocity);
            continue;
        }
        const glm::vec2 slide{d.x - after->direction.x * k, d.y - after->direction.y * k};
        if (slide.x * slide.x + slide.y * slide.y <= 0.0f) {
            stop(mover.velocity);
            continue;
        }
        const std::optional<Separation> slid =
            deepest_separation(shifted(mover.current, slide), posed, entries, *grid, scratch);
        if (slid && slid->depth > 0.0f) {
            stop(mover.velocity);
        } else {
            *mover.velocity = MovementVelocity{slide.x / seconds_per_tick, slide.y / seconds_per_tick};
        }
    }
}

}  // namespace zandrel_simulation

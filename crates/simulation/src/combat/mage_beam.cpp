// The eye beams' hits: each beam in flight against the world's colliders and the living characters' hurt
// regions, nearest first.
#include "zandrel_simulation/combat/mage_beam.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "zandrel_simulation/spatial/overlap.hpp"

namespace zandrel_simulation {

namespace {

using zandrel_content::derived::RuntimeComponentGeometry;
using zandrel_world_data::combat::EyeBeamState;
using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::MageAttackState;
using zandrel_world_data::life::CharacterLifeState;

struct Attacker {
    engine::Entity entity;
    MageAttackState state;
};

// A living character that a beam can hit, placed for this tick.
struct Target {
    engine::Entity entity;
    const zandrel_content::derived::CharacterHurtGeometry* hurt;
    PoseTransform pose;
    bool placed = false;  // its hurt shapes, on the first beam that asks: most ticks reach few targets
};

glm::vec2 unit(glm::vec2 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    const glm::vec2 u{v.x / length, v.y / length};
    if (!std::isfinite(u.x) || !std::isfinite(u.y)) return {0.0f, 0.0f};
    return u;
}

// The beam's body: a rectangle of the beam's width around its visible segment, in world coordinates.
RuntimeComponentGeometry beam_body(const BeamSegment& segment, glm::vec2 direction, float width) {
    const glm::vec2 tail{segment.start.x, segment.start.y};
    const glm::vec2 front{segment.end.x, segment.end.y};
    glm::vec2 along = unit(front - tail);
    // A beam of no length still has a direction to stand across.
    if (along.x == 0.0f && along.y == 0.0f) along = direction;
    const float half = width * 0.5f;
    const glm::vec2 n{-along.y * half, along.x * half};
    RuntimeComponentGeometry body;
    body.name = "mage_eye_beam";
    body.vertices = {tail + n, tail - n, front - n, front + n};
    body.indices = {0, 1, 2, 0, 2, 3};
    return body;
}

}  // namespace

void apply_mage_beam_damage(engine::Res<MageAttackRules> rules,
                            engine::Res<zandrel_content::derived::CharacterHurtGeometryCatalog> hurt,
                            engine::Res<zandrel_content::derived::WorldCollisionGeometryCatalog> world,
                            BeamAttackers attackers, BeamTargets targets,
                            engine::MessageWriter<DamageDealt> damage) {
    std::vector<Attacker> firing;
    for (auto [entity, state] : attackers) {
        if (state.get().phase == MageAttackPhase::Cooldown) firing.push_back({entity, state.get()});
    }

    if (firing.empty()) return;

    // Placed shapes are kept from tick to tick (each placed anew before use), so that placing every
    // target and collider a beam meets stops allocating once the arena has been seen.
    thread_local std::vector<std::vector<PlacedComponent>> target_shapes;
    thread_local std::vector<PlacedComponent> collider_shapes;
    thread_local PlacedComponent placed_body;

    std::vector<Target> living;
    for (auto [entity, selected, position, facing, life] : targets) {
        if (life != nullptr && *life != CharacterLifeState::Alive) continue;
        const auto id = zandrel_world_data::identity::CharacterId::from_text(selected.value);
        if (!id) continue;
        const auto* entry = hurt->character(*id);
        if (entry == nullptr) continue;
        living.push_back(
            {entity, entry, character_pose({position.x, position.y}, entry->authored_facing, facing)});
    }
    if (target_shapes.size() < living.size()) target_shapes.resize(living.size());
    const auto shapes_of = [&](std::size_t i) -> std::span<const PlacedComponent> {
        Target& target = living[i];
        if (!target.placed) {
            place_components(target.hurt->shapes, target.pose, target_shapes[i]);
            target.placed = true;
        }
        return target_shapes[i];
    };

    // Every collider is tested against every beam; each is placed once per tick, on first use.
    struct PlacedCollider {
        const RuntimeComponentGeometry* geometry;
        PoseTransform pose;
        bool placed = false;
    };
    std::vector<PlacedCollider> colliders;
    colliders.reserve(world->geometries.size());
    for (const auto& placed : world->geometries) {
        const PoseTransform pose = PoseTransform::at({placed.position.x, placed.position.y});
        colliders.push_back({&placed.geometry.geometry, pose});
    }
    if (collider_shapes.size() < colliders.size()) collider_shapes.resize(colliders.size());
    const auto shape_of = [&](std::size_t i) -> const PlacedComponent& {
        PlacedCollider& collider = colliders[i];
        if (!collider.placed) {
            collider_shapes[i].place(*collider.geometry, collider.pose);
            collider.placed = true;
        }
        return collider_shapes[i];
    };

    const PoseTransform world_frame{};
    for (const Attacker& attacker : firing) {
        const auto judge = [&](const EyeBeamState& beam) {
            // True when the beam ends on this tick.
            const auto segment = visible_beam_segment(*rules, attacker.state, beam);
            if (!segment) return false;
            const glm::vec2 d = unit({beam.direction.x, beam.direction.y});
            const glm::vec2 origin{beam.origin.x, beam.origin.y};
            const RuntimeComponentGeometry body = beam_body(*segment, d, beam.width);

            placed_body.place(body, world_frame);

            float nearest = std::numeric_limits<float>::infinity();
            for (std::size_t c = 0; c < colliders.size(); ++c) {
                const PlacedComponent& shape = shape_of(c);
                if (!components_overlap(shape, placed_body)) continue;
                const float distance = component_projection_minimum(shape, origin, d);
                if (distance < nearest) nearest = distance;
            }
            const bool blocked = std::isfinite(nearest);

            std::optional<engine::Entity> hit;
            for (std::size_t t = 0; t < living.size(); ++t) {
                const Target& target = living[t];
                if (target.entity == attacker.entity) continue;
                for (const PlacedComponent& shape : shapes_of(t)) {
                    if (!components_overlap(shape, placed_body)) continue;
                    // Only strictly nearer counts: a tie with a tree or an earlier target keeps those.
                    const float distance = component_projection_minimum(shape, origin, d);
                    if (distance < nearest) {
                        nearest = distance;
                        hit = target.entity;
                    }
                    break;
                }
            }

            if (hit) {
                damage.write(DamageDealt{*hit, attacker.entity, attacker.state.damage_per_beam});
                return true;
            }
            const float front =
                static_cast<float>(attacker.state.phase_ticks) * rules->projectile_speed_meters_per_tick;
            return blocked || front >= attacker.state.range_meters;
        };

        const bool left_ends = judge(attacker.state.left_beam);
        const bool right_ends = judge(attacker.state.right_beam);
        if (!left_ends && !right_ends) continue;
        if (auto row = attackers.get(attacker.entity)) {
            auto& state = std::get<1>(*row);
            MageAttackState next = state.get();
            if (left_ends) next.left_beam.active = false;
            if (right_ends) next.right_beam.active = false;
            state.set_if_different(next);
        }
    }
}

}  // namespace zandrel_simulation

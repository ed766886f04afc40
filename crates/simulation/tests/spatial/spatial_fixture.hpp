// Shared scaffolding of the collision tests: rectangles as validated collision shapes, and an app running
// the real simulation step at the configured rate over a chosen character catalog and set of world colliders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "simulation_fixture.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_simulation/spatial/separation.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace spatial_test {

using zandrel_content::derived::AuthoredFacing;
using zandrel_content::derived::CharacterCollisionGeometry;
using zandrel_content::derived::CharacterCollisionGeometryCatalog;
using zandrel_content::derived::CollisionComponentGeometry;
using zandrel_content::derived::PlacedCollisionGeometry;
using zandrel_content::derived::WorldCollisionGeometryCatalog;
using zandrel_world_data::identity::ActorId;
using zandrel_world_data::identity::CharacterId;
using zandrel_world_data::identity::SelectedCharacter;
using zandrel_world_data::mass::CharacterMass;
using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::movement::MovementVelocity;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::subworld::SubworldId;

// The rectangle [min, max] as two triangles, validated like every collision shape of the content.
inline CollisionComponentGeometry rectangle(glm::vec2 min, glm::vec2 max, std::string name = "box") {
    zandrel_content::derived::RuntimeComponentGeometry shape;
    shape.component_id = name;
    shape.name = std::move(name);
    shape.vertices = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
    shape.indices = {0, 1, 2, 0, 2, 3};
    auto geometry = CollisionComponentGeometry::from_geometry(std::move(shape));
    EXPECT_TRUE(geometry.has_value()) << "fixture rectangle is refused";
    return std::move(geometry).value();
}

// A square of side 2 × half centred on the origin.
inline CollisionComponentGeometry square(float half) { return rectangle({-half, -half}, {half, half}); }

inline PlacedCollisionGeometry placed(CollisionComponentGeometry geometry, glm::vec2 position,
                                      std::string name = "collider") {
    return PlacedCollisionGeometry{std::move(name), std::move(geometry), position};
}

// A catalog with one character "block": a unit square (side 1) centred on its position.
inline CharacterCollisionGeometryCatalog block_catalog() {
    CharacterCollisionGeometryCatalog catalog;
    catalog.geometry_by_character.emplace(
        *CharacterId::from_text("block"),
        CharacterCollisionGeometry{{square(0.5f)}, AuthoredFacing::neutral});
    return catalog;
}

struct Body {
    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 velocity{0.0f, 0.0f};
    std::optional<std::uint8_t> subworld{};  // none: the character carries no SubworldId
    std::uint64_t actor_id = 1;
    float mass = 1.0f;
    std::string key = "block";
};

// The real simulation step (either form) with the game's rules, the chosen characters and world
// colliders in place of the content's. The bodies carry only what collision and movement read, so the
// other systems pass them by and a tick is separation, blocking and integration and nothing else.
class CollisionScene {
  public:
    CollisionScene(bool predicting, CharacterCollisionGeometryCatalog characters,
                   std::vector<PlacedCollisionGeometry> world = {}) {
        zandrel_simulation::add_simulation_step(app_, predicting);
        zandrel_subzandrel::add_game_rules(app_, sim_test::embedded().rules);
        app_.insert_resource(std::move(characters));
        WorldCollisionGeometryCatalog catalog{std::move(world)};
        app_.insert_resource(zandrel_simulation::WorldColliderGrid::from_catalog(catalog));
        app_.insert_resource(std::move(catalog));
    }

    engine::Entity spawn(const Body& body) {
        engine::World& world = app_.world();
        const engine::Entity entity = world.spawn();
        world.insert(entity, SelectedCharacter{body.key});
        world.insert(entity, WorldPosition{body.position.x, body.position.y});
        world.insert(entity, BodyFacing::Authored);
        world.insert(entity, MovementVelocity{body.velocity.x, body.velocity.y});
        world.insert(entity, ActorId{body.actor_id});
        world.insert(entity, CharacterMass{1.0f, 0.0f, body.mass, 4.0f, 4.0f});
        if (body.subworld) world.insert(entity, SubworldId{*body.subworld});
        return entity;
    }

    void tick(int count = 1) { sim_test::run_ticks(app_, count); }

    glm::vec2 position(engine::Entity entity) {
        const WorldPosition* p = app_.world().get<WorldPosition>(entity);
        return {p->x, p->y};
    }
    glm::vec2 velocity(engine::Entity entity) {
        const MovementVelocity* v = app_.world().get<MovementVelocity>(entity);
        return {v->x, v->y};
    }
    engine::App& app() { return app_; }

  private:
    engine::log::Capture quiet_;  // the skipped systems of the full step each log that once
    engine::App app_;
};

// One tick's travel at `speed` metres per second, computed as the step computes it.
inline float tick_travel(float speed) { return speed * sim_test::embedded().rules.movement.seconds_per_tick; }

}  // namespace spatial_test

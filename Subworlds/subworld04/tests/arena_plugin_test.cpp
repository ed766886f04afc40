// The arena plugin in an application: the world's colliders follow the arena registry, and characters of
// the built-in content are kept inside an arena's walls and out of its trees by the authoritative tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_content/derived/characters.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_simulation/movement.hpp"
#include "zandrel_simulation/schedule.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_simulation/spatial/overlap.hpp"
#include "zandrel_simulation/spatial/separation.hpp"
#include "zandrel_subworld04/arena_plugin.hpp"
#include "zandrel_subzandrel/game_rules.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/mass.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace {

using namespace zandrel_subworld04;
using zandrel_content::derived::WorldCollisionGeometryCatalog;
using zandrel_simulation::WorldColliderGrid;
namespace wd = zandrel_world_data;

// Frames of one fixed timestep each: one tick per frame at whatever rate the app runs.
void tick(engine::App& app, int count = 1) {
    const engine::Duration timestep = app.world().resource<engine::FixedTime>()->timestep();
    for (int i = 0; i < count; ++i) app.update_by(timestep);
}

const zandrel_subzandrel::GameRules& game_rules() {
    static const auto built = zandrel_subzandrel::GameRules::load_embedded().value();
    return built;
}

const zandrel_content::manifest::RuntimeContent& content() {
    static const auto loaded = zandrel_content::manifest::RuntimeContent::load_embedded().value();
    return loaded;
}

// Room (0, 0) of a world whose only trees stand on the room's tiles (0, 0) and (10, 6).
Subworld04Map two_tree_arena(std::uint16_t slot) {
    return Subworld04Map::from_room(
        slot, 0, 0, [](std::int32_t x, std::int32_t y) { return (x == 0 && y == 0) || (x == 10 && y == 6); });
}

std::vector<std::string> names(const WorldCollisionGeometryCatalog& catalog) {
    std::vector<std::string> out;
    for (const auto& entry : catalog.geometries) out.push_back(entry.name);
    return out;
}

TEST(ArenaPlugin, UsesTheEmbeddedTreeAndRegistersTheSyncBeforeCollision) {
    engine::App app;
    app.add_plugins(ArenaPlugin{});
    zandrel_simulation::add_simulation_step(app, true);
    const auto expected = zandrel_content::derived::prop_collision_geometry(content(), "tree").value();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(app.world().resource<ArenaTreeCollision>()->components, expected);

    const auto order = app.system_order(engine::FixedUpdate).value();
    const auto at = [&](const char* name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    ASSERT_LT(at("sync_arena_colliders"), static_cast<std::ptrdiff_t>(order.size()));
    EXPECT_LT(at("sync_arena_colliders"), at("block_colliding_movement"));
}

TEST(ArenaPlugin, KeepsRegistryAndColliderResourcesThatAlreadyExist) {
    engine::App app;
    Arenas arenas;
    arenas.insert(two_tree_arena(5));
    app.insert_resource(arenas);
    app.add_plugins(ArenaPlugin{});
    EXPECT_TRUE(app.world().resource<Arenas>()->contains(5));
}

TEST(ColliderSync, FollowsTheRegistryAndRebuildsOnlyWhenItChanges) {
    engine::App app;
    app.add_plugins(ArenaPlugin{});
    const std::size_t tree_parts = app.world().resource<ArenaTreeCollision>()->components.size();
    const auto catalog = [&] { return *app.world().resource<WorldCollisionGeometryCatalog>(); };
    const auto grid = [&] { return app.world().resource<WorldColliderGrid>(); };

    tick(app);
    EXPECT_TRUE(catalog().geometries.empty());
    EXPECT_TRUE(grid()->bounds.empty());
    EXPECT_TRUE(grid()->cells.empty());

    app.world().resource_mut<Arenas>()->insert(two_tree_arena(1));
    tick(app);
    const WorldCollisionGeometryCatalog built = catalog();
    ASSERT_EQ(built.geometries.size(), 2 * tree_parts + 4);
    EXPECT_EQ(built.geometries.front().name, "arena1_tree_0");
    EXPECT_EQ(built.geometries.back().name, "arena1_wall_south");
    EXPECT_EQ(grid()->bounds.size(), built.geometries.size()) << "grid and catalog describe the same list";

    // A tick in which the registry is not written leaves the resources as they are, even when someone
    // else has touched them.
    app.world().resource_mut<WorldCollisionGeometryCatalog>()->geometries.pop_back();
    tick(app, 2);
    EXPECT_EQ(catalog().geometries.size(), built.geometries.size() - 1);

    app.world().resource_mut<Arenas>()->insert(two_tree_arena(0));
    tick(app);
    EXPECT_EQ(catalog().geometries.size(), 2 * built.geometries.size());
    EXPECT_EQ(names(catalog()).front(), "arena0_tree_0");

    app.world().resource_mut<Arenas>()->remove(0);
    app.world().resource_mut<Arenas>()->remove(1);
    tick(app);
    EXPECT_TRUE(catalog().geometries.empty());
    EXPECT_TRUE(grid()->bounds.empty());
    EXPECT_TRUE(grid()->cells.empty());
}

// The authoritative tick with the arena plugin and the built-in characters: only collision and movement
// data on the characters, so nothing but separation, blocking and movement acts on them.
class ArenaScene {
  public:
    ArenaScene() {
        app_.add_plugins(ArenaPlugin{});
        zandrel_simulation::add_simulation_step(app_, false);
        zandrel_subzandrel::add_game_rules(app_, game_rules());
        app_.world().resource_mut<Arenas>()->insert(two_tree_arena(0));
    }

    engine::Entity spawn(glm::vec2 at, glm::vec2 velocity) {
        engine::World& world = app_.world();
        const engine::Entity entity = world.spawn();
        world.insert(entity, wd::identity::SelectedCharacter{"hammerer"});
        world.insert(entity, wd::identity::ActorId{next_actor_id_++});
        world.insert(entity, wd::movement::WorldPosition{at.x, at.y});
        world.insert(entity, wd::movement::BodyFacing::Authored);
        world.insert(entity, wd::movement::MovementVelocity{velocity.x, velocity.y});
        world.insert(entity, wd::mass::CharacterMass{1.0f, 0.0f, 1.0f, 4.0f, 4.0f});
        world.insert(entity, wd::subworld::SubworldId{4});
        return entity;
    }

    glm::vec2 position(engine::Entity entity) {
        const auto* p = app_.world().get<wd::movement::WorldPosition>(entity);
        return {p->x, p->y};
    }

    // Whether the character's collision shapes overlap any world collider (touching excluded).
    bool inside_a_collider(engine::Entity entity) {
        const auto& characters =
            *app_.world().resource<zandrel_content::derived::CharacterCollisionGeometryCatalog>();
        const auto* geometry = characters.character(*wd::identity::CharacterId::from_text("hammerer"));
        const auto pose = zandrel_simulation::character_pose(position(entity), geometry->authored_facing,
                                                             wd::movement::BodyFacing::Authored);
        for (const auto& entry : app_.world().resource<WorldCollisionGeometryCatalog>()->geometries) {
            const auto way_out = zandrel_simulation::component_set_separation(
                geometry->shapes, pose, entry.geometry,
                zandrel_simulation::PoseTransform::at(entry.position));
            if (way_out && way_out->depth > 1e-4f) return true;
        }
        return false;
    }

    engine::App& app() { return app_; }

  private:
    engine::log::Capture quiet_;  // systems of the full step without their resources log that once
    engine::App app_;
    std::uint64_t next_actor_id_ = 1;
};

TEST(ArenaCollision, WalkingIntoTheWestWallNeverGetsThrough) {
    ArenaScene scene;
    // Slot 0's ground ends at x = −306; walk west from 3 m inside it at 6 m/s for two seconds.
    const engine::Entity walker = scene.spawn({-303.0f, 0.0f}, {-6.0f, 0.0f});
    tick(scene.app(), 120);
    const glm::vec2 at = scene.position(walker);
    EXPECT_GT(at.x, -306.0f);
    EXPECT_LT(at.x, -303.0f);
    EXPECT_FALSE(scene.inside_a_collider(walker));
}

TEST(ArenaCollision, ACharacterPlacedInATreeIsPushedOutStepByStep) {
    ArenaScene scene;
    // The first tree stands at (−304, −24); its trunk lies 1.2 to 1.9 m below that.
    const engine::Entity placed = scene.spawn({-304.0f, -25.5f}, {0.0f, 0.0f});
    tick(scene.app());
    const glm::vec2 after_one = scene.position(placed);
    EXPECT_TRUE(scene.inside_a_collider(placed));
    const glm::vec2 moved = after_one - glm::vec2(-304.0f, -25.5f);
    EXPECT_NEAR(std::sqrt(moved.x * moved.x + moved.y * moved.y), 0.05f, 1e-4f);
    tick(scene.app(), 600);
    EXPECT_FALSE(scene.inside_a_collider(placed));
}

TEST(ArenaCollision, CharactersOnTopOfEachOtherEndApart) {
    ArenaScene scene;
    const engine::Entity first = scene.spawn({-260.0f, 0.0f}, {0.0f, 0.0f});
    const engine::Entity second = scene.spawn({-260.0f, 0.0f}, {0.0f, 0.0f});
    tick(scene.app());
    const auto& characters =
        *scene.app().world().resource<zandrel_content::derived::CharacterCollisionGeometryCatalog>();
    const auto* geometry = characters.character(*wd::identity::CharacterId::from_text("hammerer"));
    const auto pose = [&](engine::Entity e) {
        return zandrel_simulation::character_pose(scene.position(e), geometry->authored_facing,
                                                  wd::movement::BodyFacing::Authored);
    };
    const auto still = zandrel_simulation::character_separation(geometry->shapes, pose(first),
                                                                geometry->shapes, pose(second));
    // Pushed apart at once, plus the clearance: at most touching is left.
    EXPECT_TRUE(!still || still->depth < 1e-4f);
    EXPECT_NE(scene.position(first), scene.position(second));
}

}  // namespace

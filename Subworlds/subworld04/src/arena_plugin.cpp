// The arena plugin and the sync that rebuilds the world's static colliders from the arena registry.
#include "zandrel_subworld04/arena_plugin.hpp"

#include "engine/core/fatal.hpp"
#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "zandrel_content/runtime_content.hpp"
#include "zandrel_simulation/schedule.hpp"

namespace zandrel_subworld04 {

namespace {

using zandrel_content::derived::WorldCollisionGeometryCatalog;
using zandrel_simulation::WorldColliderGrid;

// Loads the tree's collision shape once at start-up and from then on derives the world's colliders
// from it and the arena registry. `build` stops the program if the shape cannot be read, then
// registers the resources and the sync system. The sync runs in each fixed update but does work
// only after a change, and it writes both collision resources or neither.
[[noreturn]] void stop_without_tree(const std::string& cause) {
    engine::fatal("subworld04", "the embedded tree Asset has valid collision Regions: " + cause);
}

std::vector<CollisionComponentGeometry> embedded_tree_collision() {
    auto content = zandrel_content::manifest::RuntimeContent::load_embedded();
    if (!content) stop_without_tree(content.error().text());
    auto tree = zandrel_content::derived::prop_collision_geometry(*content, "tree");
    if (!tree) stop_without_tree(tree.error().text());
    return std::move(*tree);
}

}  // namespace

// The tree is read first, so nothing is registered in the application when the content is
// unusable.
void ArenaPlugin::build(engine::App& app) const {
    ArenaTreeCollision tree{embedded_tree_collision()};
    app.init_resource<Arenas>();
    app.insert_resource(std::move(tree));
    app.init_resource<WorldCollisionGeometryCatalog>();
    app.init_resource<WorldColliderGrid>();
    app.add_systems(engine::FixedUpdate, engine::system<sync_arena_colliders>().before(
                                             zandrel_simulation::SimulationSet::Collision));
}

void sync_arena_colliders(engine::Res<Arenas> arenas, engine::Res<ArenaTreeCollision> tree,
                          engine::ResMut<WorldCollisionGeometryCatalog> catalog,
                          engine::ResMut<WorldColliderGrid> grid) {
    // Without this early return every fixed update would rebuild all colliders.
    if (!arenas.is_changed() && !tree.is_changed()) return;
    auto entries = arenas->collision_catalog(tree->components);
    if (!entries) {
        engine::log::error("subworld04", "arena collision geometry is invalid: {}", entries.error().text());
        // Returns before either resource is written, so grid and catalog still match each other.
        return;
    }
    WorldCollisionGeometryCatalog rebuilt{std::move(*entries)};
    *grid = WorldColliderGrid::from_catalog(rebuilt);
    *catalog = std::move(rebuilt);
}

}  // namespace zandrel_subworld04

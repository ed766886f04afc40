// Sets the arena subworld up in an application and keeps the world's static colliders equal to the
// arenas in the registry.
#pragma once

#include <vector>

#include "engine/ecs/app.hpp"
#include "engine/ecs/fwd.hpp"
#include "zandrel_content/derived/collision.hpp"
#include "zandrel_simulation/spatial/collider_grid.hpp"
#include "zandrel_subworld04/arena_map.hpp"

namespace zandrel_subworld04 {

// The collision geometry of the content's "tree" prop, relative to the tree's origin; fixed after start-up.
struct ArenaTreeCollision {
    std::vector<CollisionComponentGeometry> components;
};

// Reads the tree's collision geometry from the embedded content (stopping the program when it has none
// that is valid), creates the empty registry and world collision resources unless present, and adds
// `sync_arena_colliders` to the fixed update before the collision set, with no run condition.
class ArenaPlugin : public engine::Plugin {
  public:
    void build(engine::App& app) const override;
};

// When the arenas or the tree changed since its last run: rebuilds the catalog from every arena, builds the
// grid over it and replaces the grid, then the catalog, whole. A refused geometry is logged and leaves the
// previous colliders in force until either input changes again.
void sync_arena_colliders(engine::Res<Arenas> arenas, engine::Res<ArenaTreeCollision> tree,
                          engine::ResMut<zandrel_content::derived::WorldCollisionGeometryCatalog> catalog,
                          engine::ResMut<zandrel_simulation::WorldColliderGrid> grid);

}  // namespace zandrel_subworld04

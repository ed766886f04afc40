// The client's arenas: its own copy of the arena maps, kept in step with the replicated arena instances,
// and each arena drawn as its room's ground blown up four times with a tree on every tree tile.
#pragma once

#include <cstdint>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/tessary/asset_library.hpp"
#include "zandrel_subworld04/arena_map.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_client::arena {

inline constexpr const char* kLogTarget = "zandrel_client::arena";

// On an arena's ground entity and on the root of each of its trees: the slot it was drawn for.
struct ArenaVisual {
    std::uint16_t slot = 0;
    friend bool operator==(const ArenaVisual&, const ArenaVisual&) = default;
};

struct ArenaStores {
    engine::AssetStore<engine::Mesh>& meshes;
    engine::AssetStore<engine::ColourMaterial>& colour_materials;
    engine::AssetStore<ground::GroundMaterial>& ground_materials;
};

// Spawns the ground and the trees of one arena; a missing or unbuildable tree prop is logged and leaves
// the arena without trees.
void spawn_arena_visuals(engine::Commands& commands, const zandrel_subworld04::Subworld04Map& map,
                         const tessary::CharacterAssetLibrary& library, ArenaStores stores);

// Removes the maps and visuals of slots no instance names any more (or names with another room), then
// builds the missing ones in ascending slot order.
void sync_arenas(engine::Query<const zandrel_world_data::subworld::ArenaInstance&> instances,
                 engine::Query<engine::Entity, const ArenaVisual&> visuals,
                 engine::Res<tessary::CharacterAssetLibrary> library,
                 engine::ResMut<zandrel_subworld04::Arenas> arenas, engine::Commands commands,
                 engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                 engine::ResMut<engine::AssetStore<engine::ColourMaterial>> colour_materials,
                 engine::ResMut<engine::AssetStore<ground::GroundMaterial>> ground_materials);

// Despawns every arena visual and empties Arenas, marking it changed only when it held an arena.
void cleanup_arenas(engine::Query<engine::Entity, engine::With<ArenaVisual>> visuals,
                    engine::ResMut<zandrel_subworld04::Arenas> arenas, engine::Commands commands);

}  // namespace zandrel_client::arena

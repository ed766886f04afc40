// The ghost HUD: frames around the looked-at room and its neighbours, a wavering veil, a black cover over
// rooms out of reach and, while choosing the exit, the room's walkable tiles and a mirrored spiral; and the
// hiding of every ghost's body.
#pragma once

#include <optional>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/transform.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/portal_hud/portal_hud.hpp"
#include "zandrel_subzandrel/jump_systems.hpp"

namespace zandrel_client::portal_hud {

// The veil's own material, which the wavering rewrites.
struct GhostVeil {
    engine::AssetHandle<engine::ColourMaterial> material;
};

// What the room parts were built for; the exit target is not part of it.
struct GhostKey {
    TileCoord origin;
    TileCoord room;
    bool exit_placing = false;
    friend bool operator==(const GhostKey&, const GhostKey&) = default;
};

struct GhostHudMemory {
    std::optional<GhostKey> built;
    std::optional<bool> shown_blocked;
};

// The rooms of the 3 × 3 block around `room` that lie in the world, rows from the south, west first.
std::vector<TileCoord> neighbourhood(TileCoord room);

using GhostHudCharacters = engine::Query<const zandrel_world_data::portal::PortalState&,
                                         engine::With<presentation::RenderedCharacter>,
                                         engine::With<zandrel_world_data::input::MovementIntent>>;

void sync_ghost_hud(
    engine::Res<subzandrel::ActiveView> view, GhostHudCharacters characters,
    engine::OptionRes<zandrel_subzandrel::jump::OccupiedTiles> occupied,
    engine::Query<engine::Entity, engine::With<GhostHudPart>> parts,
    engine::Query<engine::Entity, engine::With<GhostHudTarget>> targets,
    engine::Query<engine::Mut<engine::Transform>, engine::With<GhostHudTarget>> target_transforms,
    engine::Local<GhostHudMemory> memory, engine::Commands commands,
    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials);

// Hides the body of every character in a ghost phase and gives the others back their inherited
// visibility; a Visible setting is left alone and nothing is written without a change.
void hide_ghost_casters(
    engine::Query<engine::Option<const zandrel_world_data::portal::PortalState&>,
                  engine::Mut<engine::Visibility>, engine::With<presentation::RenderedCharacter>>
        characters);

void waver_ghost_veil(engine::Res<engine::Time> time, engine::Query<const GhostVeil&> veils,
                      engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials);

}  // namespace zandrel_client::portal_hud

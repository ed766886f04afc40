// Placed portals drawn as flat spirals (spinning ones turning), and the placement HUD: the tiles a portal
// may go on, the caster's own tile, and a spiral on the aimed tile coloured by the verdict.
#pragma once

#include <optional>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/transform.hpp"
#include "zandrel_client/jump_hud/jump_hud.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/portal.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_client::portal_hud {

using jump_hud::despawn_all;
using jump_hud::FlatGeometry;
using zandrel_world_data::subworld::TileCoord;

// On a replicated portal once its spiral hangs under it.
struct RenderedPortal {};
struct PortalHudHighlight {};
struct PortalHudTarget {};
// Every ghost HUD entity except the exit spiral, which carries GhostHudTarget.
struct GhostHudPart {};
struct GhostHudTarget {};
// A particle flying into a swallowing portal; `center` is the portal tile's world centre.
struct SuctionParticle {
    glm::vec2 center{0.0f};
    float angle = 0.0f;
    float radius = 0.0f;
    float age = 0.0f;
};

// The portal spiral around the origin: 97 samples, 194 points, 192 counter-clockwise triangles.
FlatGeometry spiral_geometry();
// The spiral mirrored at the vertical axis, its triangles re-ordered to stay counter-clockwise.
FlatGeometry mirrored_spiral_geometry();

// The caster's own square and the squares of the tiles a portal may go on (walkable, within 4 tiles).
std::pair<FlatGeometry, FlatGeometry> placement_highlight(TileCoord caster);

void render_new_portals(
    engine::Query<engine::Entity, const zandrel_world_data::movement::WorldPosition&,
                  const zandrel_world_data::portal::Portal&, engine::Without<RenderedPortal>>
        portals,
    engine::Commands commands, engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials);

void animate_portals(engine::Res<engine::Time> time,
                     engine::Query<engine::Mut<engine::Transform>, const zandrel_world_data::portal::Portal&,
                                   engine::With<RenderedPortal>>
                         portals);

// The caster tile the highlight was built for, and whether the target spiral shown is the grey one.
struct PortalHudMemory {
    std::optional<TileCoord> highlight_tile;
    std::optional<bool> shown_blocked;
};

using PortalHudCharacters = engine::Query<
    const zandrel_world_data::portal::PortalState&, const zandrel_world_data::subworld::GridMover&,
    engine::With<presentation::RenderedCharacter>, engine::With<zandrel_world_data::input::MovementIntent>>;

void sync_portal_hud(
    engine::Res<subzandrel::ActiveView> view, PortalHudCharacters characters,
    engine::Query<engine::Entity, engine::With<PortalHudHighlight>> highlights,
    engine::Query<engine::Entity, engine::With<PortalHudTarget>> targets,
    engine::Query<engine::Mut<engine::Transform>, engine::With<PortalHudTarget>> target_transforms,
    engine::Local<PortalHudMemory> memory, engine::Commands commands,
    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials);

// The aimed spiral of the placement and exit HUDs: moved to `centre` while the shown verdict still holds,
// otherwise respawned from `geometry` in the free or blocked colour, carrying Marker; remembers the verdict.
template <class Marker, class Targets, class Transforms>
void show_verdict_spiral(engine::Commands& commands, engine::AssetStore<engine::Mesh>& meshes,
                         engine::AssetStore<engine::ColourMaterial>& materials,
                         std::optional<bool>& shown_blocked, bool blocked, glm::vec2 centre,
                         FlatGeometry (*geometry)(), const Targets& targets, const Transforms& transforms) {
    constexpr float kSpiralDepth = 0.4f;
    if (shown_blocked == blocked) {
        for (auto [transform] : transforms) transform->translation = {centre, kSpiralDepth};
        return;
    }
    despawn_all(commands, targets);
    const engine::Colour colour = blocked ? engine::Colour::srgb(0.40f, 0.40f, 0.44f, 1.0f)
                                          : engine::Colour::srgb(0.04f, 0.52f, 0.58f, 1.0f);
    commands.entity(jump_hud::flat(commands, meshes, materials, geometry(), colour, kSpiralDepth))
        .insert(Marker{})
        .insert(engine::Transform::from_xyz(centre.x, centre.y, kSpiralDepth));
    shown_blocked = blocked;
}

// Despawns the placement HUD, the ghost HUD, the suction particles and the portals themselves.
void cleanup_portal_hud(engine::Query<engine::Entity, engine::With<PortalHudHighlight>> highlights,
                        engine::Query<engine::Entity, engine::With<PortalHudTarget>> targets,
                        engine::Query<engine::Entity, engine::With<RenderedPortal>> portals,
                        engine::Query<engine::Entity, engine::With<GhostHudPart>> ghost_parts,
                        engine::Query<engine::Entity, engine::With<GhostHudTarget>> ghost_targets,
                        engine::Query<engine::Entity, engine::With<SuctionParticle>> particles,
                        engine::Commands commands);

}  // namespace zandrel_client::portal_hud

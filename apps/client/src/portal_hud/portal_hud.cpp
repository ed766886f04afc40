// The portal spiral, the placed portals with their spin, the placement HUD and the clean-up of everything
// the portal, ghost and suction displays spawned.
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "engine/ecs/ecs.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/portal_hud/portal_hud.hpp"
#include "zandrel_subzandrel/portal_rules.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_client::portal_hud {
namespace {

// Gives each portal a child spiral mesh the first time it is seen without the RenderedPortal
// marker, then turns the portal's own transform a little on each run. While the local character is
// placing a portal in the overworld, a highlight of the reachable tiles and a verdict spiral on
// the target tile are kept up to date. What is already on screen is remembered in PortalHudMemory,
// so the highlight is rebuilt only when the caster changes tile. Leaving the placing phase or the
// overworld despawns both and clears that memory.
constexpr float kPortalDepth = 0.4f;
constexpr float kOtherTilesDepth = -9.7f;
// Lies 0.01 from the other tiles' depth, so the two highlight meshes do not share one.
constexpr float kCasterTileDepth = -9.69f;
constexpr float kSpinRadiansPerSecond = 3.0f;
constexpr std::int64_t kPlaceReach = zandrel_subzandrel::portal::PLACE_REACH_TILES;

}  // namespace

// Builds a ribbon as a triangle strip of 97 samples with an inner and an outer vertex each, hence
// 194 positions and 96 * 6 = 576 indices. Sample i owns vertices 2i (inner) and 2i + 1 (outer).
FlatGeometry spiral_geometry() {
    FlatGeometry g;
    g.positions.reserve(194);
    g.indices.reserve(576);
    for (std::uint32_t i = 0; i <= 96; ++i) {
        const float b = static_cast<float>(i) / 96.0f;
        // The angle runs from 0.75 pi to 5.25 pi, which is two and a quarter turns
        // counter-clockwise, while the radius falls from 0.46 to 0.05.
        const float theta = 4.5f * std::numbers::pi_v<float> * b + 0.75f * std::numbers::pi_v<float>;
        const float r = 0.46f - 0.41f * b;
        // Half the ribbon's width, growing from 0.015 at the rim to 0.05 in the middle. The outer
        // edge thus starts at 0.475, and at the last sample radius and half width are both 0.05,
        // so the inner edge ends exactly in the centre.
        const float h = (0.07f * b + 0.03f) / 2.0f;
        const glm::vec2 d{std::cos(theta), std::sin(theta)};
        g.positions.push_back((r - h) * d);
        g.positions.push_back((r + h) * d);
        // The first sample has no predecessor to join to; each later one adds two
        // counter-clockwise triangles.
        if (i >= 1)
            g.indices.insert(g.indices.end(), {2 * i - 2, 2 * i - 1, 2 * i, 2 * i - 1, 2 * i + 1, 2 * i});
    }
    return g;
}

FlatGeometry mirrored_spiral_geometry() {
    FlatGeometry g = spiral_geometry();
    for (glm::vec2& p : g.positions) p.x = -p.x;
    // Negating x turns every triangle clockwise, so swapping two of its corners restores the
    // winding of the plain spiral.
    for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3) std::swap(g.indices[t + 1], g.indices[t + 2]);
    return g;
}

std::pair<FlatGeometry, FlatGeometry> placement_highlight(TileCoord caster) {
    // The same diamond as a jump of that reach: walkable tiles only, the caster's apart.
    return jump_hud::highlight_geometry(zandrel_world_data::jump::JumpKind::Tiles, caster,
                                        static_cast<std::uint16_t>(kPlaceReach));
}

void render_new_portals(
    engine::Query<engine::Entity, const zandrel_world_data::movement::WorldPosition&,
                  const zandrel_world_data::portal::Portal&, engine::Without<RenderedPortal>>
        portals,
    engine::Commands commands, engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials) {
    for (auto [entity, position, portal] : portals) {
        // The marker takes the portal out of this query, so position, colour and mirroring are
        // read once and later changes to them are not picked up here.
        commands.entity(entity)
            .insert(RenderedPortal{})
            .insert(engine::Transform::from_xyz(position.x, position.y, kPortalDepth))
            .insert(engine::Visibility::Inherited);
        // The colour channels are bytes, so 255 maps to 1.0.
        const engine::Colour colour = engine::Colour::srgb(portal.color[0] / 255.0f, portal.color[1] / 255.0f,
                                                           portal.color[2] / 255.0f, 1.0f);
        const engine::Entity spiral =
            jump_hud::flat(commands, *meshes, *materials,
                           portal.mirrored ? mirrored_spiral_geometry() : spiral_geometry(), colour, 0.0f);
        // As a child at local depth 0, the spiral takes its place, depth and spin from the portal
        // entity, which is why animate_portals never has to find it.
        commands.set_parent(spiral, entity);
    }
}

void animate_portals(engine::Res<engine::Time> time,
                     engine::Query<engine::Mut<engine::Transform>, const zandrel_world_data::portal::Portal&,
                                   engine::With<RenderedPortal>>
                         portals) {
    const float delta = time->delta_seconds();
    for (auto [transform, portal] : portals) {
        if (!portal.spinning) continue;
        // A mirrored spiral has to turn the other way to look like the reflection of a plain one.
        // At 3 radians per second a full turn takes about 2.1 seconds.
        const float rate = portal.mirrored ? -kSpinRadiansPerSecond : kSpinRadiansPerSecond;
        // The step is added to the current rotation instead of being worked out from total time,
        // so a portal that stops spinning keeps its angle and carries on from there.
        transform->rotation =
            glm::angleAxis(rate * delta, glm::vec3{0.0f, 0.0f, 1.0f}) * transform.get().rotation;
    }
}

void sync_portal_hud(
    engine::Res<subzandrel::ActiveView> view, PortalHudCharacters characters,
    engine::Query<engine::Entity, engine::With<PortalHudHighlight>> highlights,
    engine::Query<engine::Entity, engine::With<PortalHudTarget>> targets,
    engine::Query<engine::Mut<engine::Transform>, engine::With<PortalHudTarget>> target_transforms,
    engine::Local<PortalHudMemory> memory, engine::Commands commands,
    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials) {
    using Placing = zandrel_world_data::portal::PortalPhase::Placing;
    const auto character = characters.first();
    const bool overworld = view->subworld && view->subworld->value == subzandrel::kOverworld;
    const Placing* placing = character ? std::get_if<Placing>(&std::get<0>(*character).phase) : nullptr;
    // A missing character also gives a null placing, so past this check character is known to hold
    // a value.
    if (placing == nullptr || !overworld) {
        // Despawning and forgetting belong together: with the old tile still remembered, a new
        // placement from the same tile would skip the rebuild below and show no highlight.
        despawn_all(commands, highlights);
        despawn_all(commands, targets);
        *memory = {};
        return;
    }
    const TileCoord caster = std::get<1>(*character).tile;
    const TileCoord target = placing->target;

    if (memory->highlight_tile != caster) {
        despawn_all(commands, highlights);
        auto [other, own] = placement_highlight(caster);
        commands.insert(jump_hud::flat(commands, *meshes, *materials, std::move(other),
                                       engine::Colour::srgb(0.45f, 0.88f, 0.85f, 0.28f), kOtherTilesDepth),
                        PortalHudHighlight{});
        commands.insert(jump_hud::flat(commands, *meshes, *materials, std::move(own),
                                       engine::Colour::srgb(0.08f, 0.70f, 0.68f, 0.55f), kCasterTileDepth),
                        PortalHudHighlight{});
        memory->highlight_tile = caster;
    }

    // The verdict is worked out afresh on each run, because both the target and the caster can
    // move while placing.
    const bool blocked = !zandrel_subzandrel::portal::can_place_portal(caster, target);
    show_verdict_spiral<PortalHudTarget>(commands, *meshes, *materials, memory->shown_blocked, blocked,
                                         jump_hud::tile_centre(target.x, target.y), spiral_geometry, targets,
                                         target_transforms);
}

void cleanup_portal_hud(engine::Query<engine::Entity, engine::With<PortalHudHighlight>> highlights,
                        engine::Query<engine::Entity, engine::With<PortalHudTarget>> targets,
                        engine::Query<engine::Entity, engine::With<RenderedPortal>> portals,
                        engine::Query<engine::Entity, engine::With<GhostHudPart>> ghost_parts,
                        engine::Query<engine::Entity, engine::With<GhostHudTarget>> ghost_targets,
                        engine::Query<engine::Entity, engine::With<SuctionParticle>> particles,
                        engine::Commands commands) {
    despawn_all(commands, highlights);
    despawn_all(commands, targets);
    // RenderedPortal sits on the portal entity itself, so this removes the portals and not just
    // their spirals.
    despawn_all(commands, portals);
    despawn_all(commands, ghost_parts);
    despawn_all(commands, ghost_targets);
    despawn_all(commands, particles);
}

}  // namespace zandrel_client::portal_hud

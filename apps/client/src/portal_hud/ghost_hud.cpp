// The ghost HUD is rebuilt whole on any change of its key (origin, looked-at room, exit step), veil
// material included; between rebuilds only the exit spiral moves or flips colour, and the veil wavers.
#include <cmath>
#include <numbers>

#include "engine/ecs/ecs.hpp"
#include "zandrel_client/portal_hud/ghost_hud.hpp"
#include "zandrel_client/render_ids.hpp"
#include "zandrel_client/tessary/mesh.hpp"
#include "zandrel_subzandrel/portal_rules.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_client::portal_hud {
namespace {

using zandrel_world_data::portal::PortalPhase;

// Shows the rooms around the one a ghost is looking at, with a veil over them, black covers on
// rooms it may not look at and, in the exit step, the walkable tiles and a spiral on the target.
// The character's phase is reduced to a key, and the static parts are respawned only when that key
// changes. The veil's material handle is kept on its entity so that a separate system can recolour
// it without a rebuild. Another system hides the characters that are in a ghost phase.
constexpr float kRoomFrameDepth = 0.3f;
// The looked-at room is among its own neighbourhood and gets both frames, so the two need
// different depths.
constexpr float kNeighbourFrameDepth = 0.29f;
constexpr float kVeilDepth = -9.65f;
constexpr float kCoverDepth = -0.2f;
constexpr float kExitTilesDepth = -9.6f;
constexpr std::int64_t kRoomWidth = subzandrel::kRoomWidth;
constexpr std::int64_t kRoomHeight = subzandrel::kRoomHeight;
// The highest room index on either axis, itself included: valid rooms run from 0 to 99.
constexpr std::int64_t kLastRoom = 99;

// The middle values of the veil, used both when it is spawned and as the point waver_ghost_veil
// swings around.
constexpr float kVeilRed = 0.52f;
constexpr float kVeilGreen = 0.53f;
constexpr float kVeilBlue = 0.56f;
constexpr float kVeilAlpha = 0.74f;

// The exit target is kept out of the key, so moving it shifts the spiral without rebuilding the
// rooms.
struct Wanted {
    GhostKey key;
    std::optional<TileCoord> exit_target;
};

// Gives nullopt outside the Overworld, without a character and in every phase but Ghost and
// ExitPlacing. The flag in the key tells those two apart, so going from one to the other in the
// same room still causes a rebuild.
std::optional<Wanted> wanted_key(const subzandrel::ActiveView& view, const GhostHudCharacters& characters) {
    if (!view.subworld || view.subworld->value != subzandrel::kOverworld) return std::nullopt;
    const auto character = characters.first();
    if (!character) return std::nullopt;
    const PortalPhase& phase = std::get<0>(*character).phase;
    if (const auto* ghost = std::get_if<PortalPhase::Ghost>(&phase))
        return Wanted{{ghost->origin, ghost->room, false}, std::nullopt};
    if (const auto* exit = std::get_if<PortalPhase::ExitPlacing>(&phase))
        return Wanted{{exit->origin, exit->room, true}, exit->target};
    return std::nullopt;
}

void spawn_room_parts(engine::Commands& commands, engine::AssetStore<engine::Mesh>& meshes,
                      engine::AssetStore<engine::ColourMaterial>& materials, const GhostKey& key) {
    const glm::vec2 centre = jump_hud::room_centre(key.room.x, key.room.y);
    // The frame is built around the origin and moved by its transform, which replaces the one flat
    // spawned it with. The veil, cover and tiles below have world coordinates in their vertices
    // instead and must keep a zero x and y.
    commands
        .entity(jump_hud::flat(commands, meshes, materials, jump_hud::frame_geometry(23.0f, 13.0f, 8.0f),
                               engine::Colour::srgb(0.04f, 0.52f, 0.58f, 1.0f), kRoomFrameDepth))
        .insert(GhostHudPart{})
        .insert(engine::Transform::from_xyz(centre.x, centre.y, kRoomFrameDepth));

    engine::ColourMaterial veil_material =
        engine::ColourMaterial::of(engine::Colour::srgb(kVeilRed, kVeilGreen, kVeilBlue, kVeilAlpha));
    veil_material.alpha_mode = engine::AlphaMode::Blend;
    // Spawned without flat because the material handle is needed again for GhostVeil.
    const auto veil = materials.add(std::move(veil_material));
    FlatGeometry veil_rect;
    // Three rooms of 23 by 13 each way, halved: 69 / 2 = 34.5 and 39 / 2 = 19.5, the full
    // neighbourhood even where it is cut off at the world's edge.
    jump_hud::push_rect(veil_rect.positions, veil_rect.indices, centre, {34.5f, 19.5f}, 0.0f);
    commands.spawn(
        engine::Mesh2d{meshes.add(tessary::flat_world_mesh(veil_rect.positions, veil_rect.indices))},
        engine::ColourMaterial2d{veil}, engine::Transform::from_xyz(0.0f, 0.0f, kVeilDepth),
        engine::LayerMask::of({kOverworldLayer}), GhostHudPart{}, GhostVeil{veil});

    const std::vector<TileCoord> rooms = neighbourhood(key.room);
    FlatGeometry cover;
    for (const TileCoord room : rooms) {
        const glm::vec2 at = jump_hud::room_centre(room.x, room.y);
        commands
            .entity(jump_hud::flat(commands, meshes, materials, jump_hud::frame_geometry(23.0f, 13.0f, 1.0f),
                                   engine::Colour::srgb(0.10f, 0.10f, 0.12f, 0.85f), kNeighbourFrameDepth))
            .insert(GhostHudPart{})
            .insert(engine::Transform::from_xyz(at.x, at.y, kNeighbourFrameDepth));
        // Judged from the origin and not from the looked-at room. The refused rooms share one
        // geometry, each rectangle covering its room in full with 11.5 by 6.5 half extents.
        if (!zandrel_subzandrel::portal::can_look_at_room(key.origin, room))
            jump_hud::push_rect(cover.positions, cover.indices, at, {11.5f, 6.5f}, 0.0f);
    }
    // With no refused room there is nothing to draw, so no entity with an empty mesh is spawned.
    if (!cover.positions.empty()) {
        commands.insert(jump_hud::flat(commands, meshes, materials, std::move(cover),
                                       engine::Colour::srgb(0.0f, 0.0f, 0.0f, 1.0f), kCoverDepth),
                        GhostHudPart{});
    }

    if (!key.exit_placing) return;
    FlatGeometry tiles;
    for (std::int64_t row = 0; row < kRoomHeight; ++row) {
        for (std::int64_t column = 0; column < kRoomWidth; ++column) {
            // The products are 64-bit because the room sizes are, and offset_cell turns a tile
            // beyond the 32-bit range into nullopt. Room 2 with column 5 gives x = 23 * 2 + 5 =
            // 51.
            const std::optional<TileCoord> tile = jump_hud::offset_cell(
                {0, 0}, kRoomWidth * key.room.x + column, kRoomHeight * key.room.y + row);
            if (!tile || !zandrel_subzandrel::world_map::is_walkable(tile->x, tile->y)) continue;
            jump_hud::push_rect(tiles.positions, tiles.indices, jump_hud::tile_centre(tile->x, tile->y),
                                {0.5f, 0.5f}, 0.0f);
        }
    }
    commands.insert(jump_hud::flat(commands, meshes, materials, std::move(tiles),
                                   engine::Colour::srgb(0.45f, 0.88f, 0.85f, 0.28f), kExitTilesDepth),
                    GhostHudPart{});
}

}  // namespace

// Lists the room and its neighbours row by row from the lowest y, leaving out those beyond the
// world: nine for an inner room, four for room (0, 0).
std::vector<TileCoord> neighbourhood(TileCoord room) {
    std::vector<TileCoord> rooms;
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t x = std::int64_t{room.x} + dx;
            const std::int64_t y = std::int64_t{room.y} + dy;
            if (x < 0 || x > kLastRoom || y < 0 || y > kLastRoom) continue;
            rooms.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        }
    }
    return rooms;
}

// Rebuilds the parts if the key has changed, then places the spiral if there is an exit target. A
// rebuild despawns the spiral too and resets shown_blocked with the rest of the memory, so the
// spiral's record never outlives its entities.
void sync_ghost_hud(
    engine::Res<subzandrel::ActiveView> view, GhostHudCharacters characters,
    engine::OptionRes<zandrel_subzandrel::jump::OccupiedTiles> occupied,
    engine::Query<engine::Entity, engine::With<GhostHudPart>> parts,
    engine::Query<engine::Entity, engine::With<GhostHudTarget>> targets,
    engine::Query<engine::Mut<engine::Transform>, engine::With<GhostHudTarget>> target_transforms,
    engine::Local<GhostHudMemory> memory, engine::Commands commands,
    engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
    engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials) {
    const std::optional<Wanted> wanted = wanted_key(*view, characters);
    // The empty case has to be tested first, as the comparison reads the key. It then takes the
    // same path as a change, which clears everything before returning.
    if (!wanted || memory->built != wanted->key) {
        despawn_all(commands, parts);
        despawn_all(commands, targets);
        *memory = {};
        if (!wanted) return;
        spawn_room_parts(commands, *meshes, *materials, wanted->key);
        memory->built = wanted->key;
    }
    // In the Ghost phase there is no target; a spiral from an earlier exit step is already gone,
    // since leaving that step changed the key.
    if (!wanted->exit_target) return;

    const TileCoord target = *wanted->exit_target;
    static const zandrel_subzandrel::TileSet kNobody;
    // Without an occupancy resource the tiles all count as free of characters, and the verdict
    // rests on the room and target.
    const bool blocked = !zandrel_subzandrel::portal::can_exit_on_free(wanted->key.room, target,
                                                                       occupied ? occupied->tiles : kNobody);
    show_verdict_spiral<GhostHudTarget>(commands, *meshes, *materials, memory->shown_blocked, blocked,
                                        jump_hud::tile_centre(target.x, target.y), mirrored_spiral_geometry,
                                        targets, target_transforms);
}

// A character without a portal state counts as no ghost. Such a character is set from Hidden back
// to Inherited whatever hid it, so no other system can keep a rendered character hidden through
// this component while this one runs. Visible is left as it is.
void hide_ghost_casters(
    engine::Query<engine::Option<const zandrel_world_data::portal::PortalState&>,
                  engine::Mut<engine::Visibility>, engine::With<presentation::RenderedCharacter>>
        characters) {
    for (auto [state, visibility] : characters) {
        const bool ghost =
            state != nullptr && (std::holds_alternative<PortalPhase::Ghost>(state->phase) ||
                                 std::holds_alternative<PortalPhase::ExitPlacing>(state->phase));
        const engine::Visibility now = visibility.get();
        // Compared first, so the component is written only when the value really changes and not
        // on each run.
        if (ghost && now != engine::Visibility::Hidden) {
            *visibility = engine::Visibility::Hidden;
        } else if (!ghost && now == engine::Visibility::Hidden) {
            *visibility = engine::Visibility::Inherited;
        }
    }
}

void waver_ghost_veil(engine::Res<engine::Time> time, engine::Query<const GhostVeil&> veils,
                      engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials) {
    // The multipliers 0.23 and 0.35 below turn this into periods of about 4.8 seconds for the
    // colour and 3.2 for the alpha, so the two drift against each other and the pattern is slow to
    // repeat.
    const double x = time->elapsed_seconds_f64() * 0.9 * 2.0 * std::numbers::pi;
    const auto s1 = static_cast<float>(std::sin(0.23 * x + 1.3));
    const auto s2 = static_cast<float>(std::sin(0.35 * x));
    for (auto [veil] : veils) {
        engine::ColourMaterial* material = materials->get_mut(veil.material);
        if (material == nullptr) continue;
        // Computed from the constants each time, so nothing accumulates. The three channels share
        // s1 and brighten or darken together, while the alpha moves between 0.68 and 0.80.
        material->colour = engine::Colour::srgb(kVeilRed + 0.03f * s1, kVeilGreen + 0.03f * s1,
                                                kVeilBlue + 0.03f * s1, kVeilAlpha + 0.06f * s2);
    }
}

}  // namespace zandrel_client::portal_hud

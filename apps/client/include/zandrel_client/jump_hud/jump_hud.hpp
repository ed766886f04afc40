// The charge HUD of jumps, flights, blinks and teleports: reach highlight, own-cell highlight and a pulsing
// target indicator; and the flat-mesh helpers that the portal and ghost HUDs draw with as well.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ecs/fwd.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/colour.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/transform.hpp"
#include "zandrel_client/presentation/rendered_character.hpp"
#include "zandrel_client/subzandrel/view.hpp"
#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/jump_systems.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/jump.hpp"
#include "zandrel_world_data/subworld.hpp"

namespace zandrel_client::jump_hud {

using zandrel_world_data::jump::AbilityClass;
using zandrel_world_data::jump::JumpKind;
using zandrel_world_data::subworld::TileCoord;

// Flat triangles in metres, counter-clockwise, three indices per triangle.
struct FlatGeometry {
    std::vector<glm::vec2> positions;
    std::vector<std::uint32_t> indices;
};

struct JumpHudHighlight {};
struct JumpHudIndicator {};
// The arrows' size before the pulse: 8 for rooms, 1 for tiles.
struct JumpHudArrows {
    float base = 1.0f;
};

// Appends a rectangle of half extents `half` turned by `angle` (radians, counter-clockwise) about `centre`:
// corners (−hx, −hy), (hx, −hy), (hx, hy), (−hx, hy), then triangles (b, b+1, b+2) and (b, b+2, b+3).
void push_rect(std::vector<glm::vec2>& positions, std::vector<std::uint32_t>& indices, glm::vec2 centre,
               glm::vec2 half, float angle);
// A frame of bar thickness 0.07·size around a width × height cell at the origin, with five ticks per side
// pointing inward: 24 rectangles.
FlatGeometry frame_geometry(float width, float height, float size);
// One flat mesh entity on the Overworld's render layer 1 at (0, 0, z), its colour blended below alpha 1.
engine::Entity flat(engine::Commands& commands, engine::AssetStore<engine::Mesh>& meshes,
                    engine::AssetStore<engine::ColourMaterial>& materials, FlatGeometry geometry,
                    engine::Colour colour, float z);

// Despawns every entity a query of entity ids yields, with its descendants.
template <class Q>
void despawn_all(engine::Commands& commands, const Q& query) {
    for (auto [entity] : query) commands.despawn_with_descendants(entity);
}

// The world centre of an Overworld tile and of a room, from 64-bit coordinates so that no offset of a
// replicated value can overflow on the way.
glm::vec2 tile_centre(std::int64_t x, std::int64_t y);
glm::vec2 room_centre(std::int64_t x, std::int64_t y);
// A tile (or room) moved by (dx, dy); none when the result leaves the 32-bit range (it is off the map).
std::optional<TileCoord> offset_cell(TileCoord cell, std::int64_t dx, std::int64_t dy);

// What the highlight meshes and the indicator were last built for.
struct JumpHudMemory {
    struct HighlightKey {
        AbilityClass ability;
        JumpKind kind;
        TileCoord centre;
        std::uint16_t radius;
        friend bool operator==(const HighlightKey&, const HighlightKey&) = default;
    };
    struct IndicatorKey {
        AbilityClass ability;
        JumpKind kind;
        bool blocked;
        friend bool operator==(const IndicatorKey&, const IndicatorKey&) = default;
    };
    std::optional<HighlightKey> highlight;
    std::optional<IndicatorKey> indicator;
};

// The reach and own-cell geometry of a charge around `centre` (tiles or rooms): cells off the map or not
// walkable are left out.
std::pair<FlatGeometry, FlatGeometry> highlight_geometry(JumpKind kind, TileCoord centre,
                                                         std::uint16_t radius);

// Whether the indicator is grey: the own tile or room, a tile that is not walkable, or (blinks only) one
// that another character holds.
bool target_blocked(AbilityClass ability, JumpKind kind, TileCoord target, TileCoord tile,
                    const zandrel_subzandrel::TileSet& occupied);

using JumpHudCharacters =
    engine::Query<const zandrel_world_data::jump::JumpState&, const zandrel_world_data::subworld::GridMover&,
                  engine::With<presentation::RenderedCharacter>,
                  engine::With<zandrel_world_data::input::MovementIntent>>;
using JumpHudArrowsQuery = engine::Query<engine::Mut<engine::Transform>, const JumpHudArrows&>;
using JumpHudIndicatorTransforms =
    engine::Query<engine::Mut<engine::Transform>, engine::With<JumpHudIndicator>,
                  engine::Without<JumpHudArrows>>;

void sync_jump_hud(engine::Res<subzandrel::ActiveView> view,
                   engine::Res<zandrel_subzandrel::jump::JumpRules> rules,
                   engine::OptionRes<zandrel_subzandrel::jump::OccupiedTiles> occupied,
                   engine::Res<engine::Time> time, JumpHudCharacters characters,
                   engine::Query<engine::Entity, engine::With<JumpHudHighlight>> highlights,
                   engine::Query<engine::Entity, engine::With<JumpHudIndicator>> indicators,
                   JumpHudArrowsQuery arrows, JumpHudIndicatorTransforms indicator_transforms,
                   engine::Local<JumpHudMemory> memory, engine::Commands commands,
                   engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                   engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials);

void cleanup_jump_hud(engine::Query<engine::Entity, engine::With<JumpHudHighlight>> highlights,
                      engine::Query<engine::Entity, engine::With<JumpHudIndicator>> indicators,
                      engine::Commands commands);

}  // namespace zandrel_client::jump_hud

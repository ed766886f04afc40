// The charge HUD: rebuilds the reach highlight when its class, kind, centre or radius changes and the
// target indicator when its verdict changes; otherwise it only moves the indicator and pulses its arrows.
#include <cmath>
#include <numbers>

#include "engine/ecs/ecs.hpp"
#include "engine/render/visibility.hpp"
#include "zandrel_client/jump_hud/jump_hud.hpp"
#include "zandrel_client/render_ids.hpp"
#include "zandrel_subzandrel/map.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace zandrel_client::jump_hud {
namespace {

namespace world_map = zandrel_subzandrel::world_map;
using zandrel_world_data::jump::JumpPhase;

// Draws the charging character's reach and target in the Overworld, and removes both as soon as
// the charge ends or the view leaves it. Each run derives one key for the highlight and one for
// the indicator and compares them with the keys remembered from the last build. A differing key
// despawns and respawns that part; an equal one keeps the entities. The memory must therefore be
// cleared whenever the entities are, or a matching key would leave nothing on screen.
struct ChargeColours {
    engine::Colour reach;
    engine::Colour own;
    engine::Colour indicator;
};

// Any class other than Phy takes the second pair of palettes. The alphas matter as well as the
// hues: flat blends the reach at 0.3 and the own cell at 0.62, while the indicator at 1.0 is
// opaque.
ChargeColours colours_of(AbilityClass ability, JumpKind kind) {
    using engine::Colour;
    if (ability == AbilityClass::Phy) {
        if (kind == JumpKind::Tiles)
            return {Colour::srgb(1.0f, 0.55f, 0.5f, 0.3f), Colour::srgb(0.9f, 0.12f, 0.1f, 0.62f),
                    Colour::srgb(0.62f, 0.06f, 0.06f, 1.0f)};
        return {Colour::srgb(1.0f, 0.92f, 0.45f, 0.3f), Colour::srgb(0.98f, 0.8f, 0.05f, 0.62f),
                Colour::srgb(0.6f, 0.44f, 0.0f, 1.0f)};
    }
    if (kind == JumpKind::Tiles)
        return {Colour::srgb(0.5f, 0.74f, 1.0f, 0.3f), Colour::srgb(0.1f, 0.32f, 0.92f, 0.62f),
                Colour::srgb(0.08f, 0.2f, 0.7f, 1.0f)};
    return {Colour::srgb(0.8f, 0.7f, 1.0f, 0.3f), Colour::srgb(0.62f, 0.45f, 0.95f, 0.62f),
            Colour::srgb(0.4f, 0.22f, 0.72f, 1.0f)};
}

engine::Colour blocked_colour() { return engine::Colour::srgb(0.4f, 0.4f, 0.44f, 1.0f); }

constexpr float kReachDepth = -9.7f;
constexpr float kOwnDepth = -9.69f;
// Carried by the indicator's parent entity alone; the frame and arrows are children at depth 0 and
// take it from there.
constexpr float kIndicatorDepth = 0.5f;
// The highlight of a room keeps 0.35 m inside the room's 11.5 × 6.5 m half extents.
constexpr glm::vec2 kRoomHighlightHalf{11.15f, 6.15f};

bool room_in_world(TileCoord room) {
    // Negative rooms arrive as their bit pattern and so lie outside.
    return zandrel_subzandrel::jump::room_in_world(static_cast<std::uint32_t>(room.x),
                                                   static_cast<std::uint32_t>(room.y));
}

// Four arrows from the corners of a unit cell toward its centre, and a small diamond on the centre.
FlatGeometry arrows_geometry() {
    FlatGeometry g;
    // Gives the diagonals unit length, so the factors on d below are true distances.
    const float n = 1.0f / std::sqrt(2.0f);
    const glm::vec2 corners[] = {{0.31f, 0.31f}, {-0.31f, 0.31f}, {-0.31f, -0.31f}, {0.31f, -0.31f}};
    const glm::vec2 inward[] = {{-n, -n}, {n, -n}, {n, n}, {-n, n}};
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 p = corners[i];
        const glm::vec2 d = inward[i];
        // The shaft's centre lies one half length in from the corner, so it starts exactly at p
        // and ends 0.12 along, where the head begins.
        push_rect(g.positions, g.indices, p + 0.06f * d, {0.06f, 0.022f}, std::atan2(d.y, d.x));
        const glm::vec2 perp{-d.y, d.x};
        const glm::vec2 b = p + 0.12f * d;
        const auto first = static_cast<std::uint32_t>(g.positions.size());
        // The head is 0.12 wide and 0.1 long, so each arrow ends 0.22 from its corner. The corner
        // is about 0.44 from the centre, which leaves the tip about 0.22 away, clear of the
        // diamond that reaches about 0.06.
        g.positions.insert(g.positions.end(), {b + 0.06f * perp, b - 0.06f * perp, b + 0.1f * d});
        g.indices.insert(g.indices.end(), {first, first + 1, first + 2});
    }
    push_rect(g.positions, g.indices, {0.0f, 0.0f}, {0.045f, 0.045f}, std::numbers::pi_v<float> / 4.0f);
    return g;
}

}  // namespace

// Collects the cells whose steps across plus steps up or down come to at most the radius, which is
// a diamond: radius 2 offers 1 + 3 + 5 + 3 + 1 = 13 cells. The pair holds the reach first and the
// centre cell second. Cells that fail the walkable or world check are left out, so either geometry
// can come back empty.
std::pair<FlatGeometry, FlatGeometry> highlight_geometry(JumpKind kind, TileCoord centre,
                                                         std::uint16_t radius) {
    FlatGeometry reach;
    FlatGeometry own;
    const std::int64_t r = radius;
    for (std::int64_t dy = -r; dy <= r; ++dy) {
        // What is left of the radius after the vertical steps: with r = 3 and dy = -2 the span is
        // 1, giving the three cells from -1 to 1.
        const std::int64_t span = r - (dy < 0 ? -dy : dy);
        for (std::int64_t dx = -span; dx <= span; ++dx) {
            const std::optional<TileCoord> cell = offset_cell(centre, dx, dy);
            if (!cell) continue;
            // The centre goes into its own geometry because a mesh entity has a single colour;
            // being in just one of the two, no cell is drawn in both.
            FlatGeometry& into = dx == 0 && dy == 0 ? own : reach;
            if (kind == JumpKind::Tiles) {
                if (!world_map::is_walkable(cell->x, cell->y)) continue;
                push_rect(into.positions, into.indices, tile_centre(cell->x, cell->y), {0.5f, 0.5f}, 0.0f);
            } else {
                if (!room_in_world(*cell)) continue;
                push_rect(into.positions, into.indices, room_centre(cell->x, cell->y), kRoomHighlightHalf,
                          0.0f);
            }
        }
    }
    return {std::move(reach), std::move(own)};
}

// A room jump is refused only for the room the character already stands in. A tile jump is refused
// for an unwalkable tile or the character's own, while an occupied tile stops Magic alone.
bool target_blocked(AbilityClass ability, JumpKind kind, TileCoord target, TileCoord tile,
                    const zandrel_subzandrel::TileSet& occupied) {
    if (kind == JumpKind::Rooms) return target == zandrel_subzandrel::map::room_of(tile);
    return !world_map::is_walkable(target.x, target.y) || target == tile ||
           (ability == AbilityClass::Magic && occupied.contains(target));
}

void sync_jump_hud(engine::Res<subzandrel::ActiveView> view,
                   engine::Res<zandrel_subzandrel::jump::JumpRules> rules,
                   engine::OptionRes<zandrel_subzandrel::jump::OccupiedTiles> occupied,
                   engine::Res<engine::Time> time, JumpHudCharacters characters,
                   engine::Query<engine::Entity, engine::With<JumpHudHighlight>> highlights,
                   engine::Query<engine::Entity, engine::With<JumpHudIndicator>> indicators,
                   JumpHudArrowsQuery arrows, JumpHudIndicatorTransforms indicator_transforms,
                   engine::Local<JumpHudMemory> memory, engine::Commands commands,
                   engine::ResMut<engine::AssetStore<engine::Mesh>> meshes,
                   engine::ResMut<engine::AssetStore<engine::ColourMaterial>> materials) {
    const auto character = characters.first();
    const bool overworld = view->subworld && view->subworld->value == subzandrel::kOverworld;
    const JumpPhase::Charging* charging =
        character ? std::get_if<JumpPhase::Charging>(&std::get<0>(*character).phase) : nullptr;
    // This exit also covers a missing character, whose charging pointer is null, so the
    // dereferences below rely on it. The memory is reset with the entities so that the next charge
    // builds them again even if its keys are the same.
    if (charging == nullptr || !overworld) {
        despawn_all(commands, highlights);
        despawn_all(commands, indicators);
        *memory = {};
        return;
    }
    const auto& [state, mover] = *character;
    const AbilityClass ability = state.class_;
    const JumpKind kind = charging->kind;
    const TileCoord tile = mover.tile;
    // The centre is in the unit of the kind, tile or room coordinates, as highlight_geometry
    // expects.
    const TileCoord centre = kind == JumpKind::Tiles ? tile : zandrel_subzandrel::map::room_of(tile);
    const std::uint16_t radius = rules->radius_of(ability, kind, charging->ticks);
    const ChargeColours colours = colours_of(ability, kind);

    // Holds everything the highlight is built from; the colours follow from ability and kind. The
    // charge ticks are absent on purpose of cost: only a change in the radius they yield leads to
    // a rebuild.
    const JumpHudMemory::HighlightKey highlight_key{ability, kind, centre, radius};
    if (memory->highlight != highlight_key) {
        despawn_all(commands, highlights);
        auto [reach, own] = highlight_geometry(kind, centre, radius);
        // The cells are already in world coordinates, so the entity needs no position beyond its
        // depth.
        commands.insert(flat(commands, *meshes, *materials, std::move(reach), colours.reach, kReachDepth),
                        JumpHudHighlight{});
        commands.insert(flat(commands, *meshes, *materials, std::move(own), colours.own, kOwnDepth),
                        JumpHudHighlight{});
        memory->highlight = highlight_key;
    }

    const TileCoord target = charging->target;
    const glm::vec2 position =
        kind == JumpKind::Rooms ? room_centre(target.x, target.y) : tile_centre(target.x, target.y);
    // Stands in when there is no occupancy resource, so that no tile counts as occupied.
    static const zandrel_subzandrel::TileSet kNobody;
    const bool blocked = target_blocked(ability, kind, target, tile, occupied ? occupied->tiles : kNobody);

    // The target itself is not part of the key: moving it is a matter of the transform, and only a
    // changed verdict needs another colour and so a rebuild.
    const JumpHudMemory::IndicatorKey indicator_key{ability, kind, blocked};
    if (memory->indicator == indicator_key) {
        for (auto [transform] : indicator_transforms) transform->translation = {position, kIndicatorDepth};
        const double elapsed = time->elapsed_seconds_f64();
        // Maps the sine from -1..1 to a scale from 1.0 down to 0.86, about once every 1.05
        // seconds.
        const float pulse = 1.0f - 0.14f * (0.5f * static_cast<float>(std::sin(6.0 * elapsed)) + 0.5f);
        for (auto [transform, arrow] : arrows) {
            // Scaled from the stored base and not from the current scale, which would shrink
            // further with each frame.
            const float s = arrow.base * pulse;
            transform->scale = {s, s, 1.0f};
        }
        return;
    }
    despawn_all(commands, indicators);
    const engine::Colour colour = blocked ? blocked_colour() : colours.indicator;
    const bool rooms = kind == JumpKind::Rooms;
    // The frame is built at its real dimensions, whereas the arrows are built for a unit cell and
    // enlarged by their transform: at base 8 their corners move from 0.31 to 2.48.
    const engine::Entity frame =
        flat(commands, *meshes, *materials,
             rooms ? frame_geometry(23.0f, 13.0f, 8.0f) : frame_geometry(1.0f, 1.0f, 1.0f), colour, 0.0f);
    const float base = rooms ? 8.0f : 1.0f;
    const engine::Entity arrow = flat(commands, *meshes, *materials, arrows_geometry(), colour, 0.0f);
    engine::Transform arrow_transform = engine::Transform::from_xyz(0.0f, 0.0f, 0.0f);
    arrow_transform.scale = {base, base, base};
    // Replaces the plain transform that flat spawned the entity with; the base is kept beside it
    // for the pulse.
    commands.entity(arrow).insert(JumpHudArrows{base}).insert(arrow_transform);
    commands
        .spawn(JumpHudIndicator{}, engine::Transform::from_xyz(position.x, position.y, kIndicatorDepth),
               engine::Visibility::Inherited, engine::LayerMask::of({kOverworldLayer}))
        .add_child(frame)
        .add_child(arrow);
    memory->indicator = indicator_key;
}

void cleanup_jump_hud(engine::Query<engine::Entity, engine::With<JumpHudHighlight>> highlights,
                      engine::Query<engine::Entity, engine::With<JumpHudIndicator>> indicators,
                      engine::Commands commands) {
    despawn_all(commands, highlights);
    despawn_all(commands, indicators);
}

}  // namespace zandrel_client::jump_hud

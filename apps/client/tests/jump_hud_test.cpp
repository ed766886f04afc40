// The charge HUD: its rectangle and frame geometry, the highlight cells and colours, the blocked verdicts,
// the indicator that moves while its verdict holds and is rebuilt when it flips, and the hiding rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "engine/ecs/ecs.hpp"
#include "hud_support.hpp"
#include "zandrel_client/jump_hud/jump_hud.hpp"
#include "zandrel_subzandrel/map.hpp"

namespace {

using namespace hud_test;
using namespace zandrel_client::jump_hud;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::jump::JumpState;
using zandrel_world_data::subworld::GridMover;

// Checks the charge HUD from its parts up to its behaviour in a running application. The geometry
// and verdict tests call plain functions and compare vertices or a yes or no. The fixture tests
// write a charge and a tile position to one character, run a frame so that the sync system reacts,
// then find the HUD's entities by marker and read their meshes, materials and transforms. Because
// entities are compared across frames, a HUD that was moved can be told from one that was rebuilt;
// the last tests cover removal and coordinates at the limits of 32 bits.
TEST(JumpHudGeometry, RectanglesTurnCounterClockwiseAndFramesHaveTwentyFourParts) {
    // Four vertices are already present, so the new rectangle must be appended and its indices
    // must start at 4, not 0.
    std::vector<glm::vec2> points(4);
    std::vector<std::uint32_t> indices;
    push_rect(points, indices, {1.0f, 2.0f}, {0.5f, 0.25f}, 0.0f);
    const std::vector<glm::vec2> corners{{0.5f, 1.75f}, {1.5f, 1.75f}, {1.5f, 2.25f}, {0.5f, 2.25f}};
    EXPECT_EQ(std::vector<glm::vec2>(points.begin() + 4, points.end()), corners);
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{4, 5, 6, 4, 6, 7}));

    // A quarter turn takes the first corner (−1, −0.5) to (0.5, −1).
    std::vector<glm::vec2> turned;
    indices.clear();
    push_rect(turned, indices, {0.0f, 0.0f}, {1.0f, 0.5f}, std::numbers::pi_v<float> / 2.0f);
    EXPECT_NEAR(turned[0].x, 0.5f, 1e-6f);
    EXPECT_NEAR(turned[0].y, -1.0f, 1e-6f);
    EXPECT_TRUE(all_counter_clockwise(turned, indices));

    // Twenty-four rectangles make 24 · 4 = 96 vertices and 24 · 6 = 144 indices: four bars and
    // five ticks on each of four sides. On a unit cell a bar's outer edge lies at 0.465 + 0.035 =
    // 0.5, flush with the cell.
    const FlatGeometry frame = frame_geometry(1.0f, 1.0f, 1.0f);
    ASSERT_EQ(frame.positions.size(), 96u);
    ASSERT_EQ(frame.indices.size(), 144u);
    EXPECT_TRUE(all_counter_clockwise(frame.positions, frame.indices));
    expect_rect(rect_at(frame.positions, 0), {0.0f, 0.465f}, {0.5f, 0.035f}, "top bar");
    expect_rect(rect_at(frame.positions, 1), {0.0f, -0.465f}, {0.5f, 0.035f}, "bottom bar");
    expect_rect(rect_at(frame.positions, 2), {0.465f, 0.0f}, {0.035f, 0.5f}, "right bar");
    expect_rect(rect_at(frame.positions, 3), {-0.465f, 0.0f}, {0.035f, 0.5f}, "left bar");
    const float ticks[] = {-0.34f, -0.17f, 0.0f, 0.17f, 0.34f};
    // Each tick position adds four rectangles after the bars, in the order top, bottom, right,
    // left, so k = 4 fills 20 to 23. A top tick spans y from 0.31 to 0.43 and so touches the inner
    // edge of its bar.
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t r = 4 + 4 * k;
        const std::string at = "tick " + std::to_string(k);
        expect_rect(rect_at(frame.positions, r), {ticks[k], 0.37f}, {0.03f, 0.06f}, at + " top");
        expect_rect(rect_at(frame.positions, r + 1), {ticks[k], -0.37f}, {0.03f, 0.06f}, at + " bottom");
        expect_rect(rect_at(frame.positions, r + 2), {0.37f, ticks[k]}, {0.06f, 0.03f}, at + " right");
        expect_rect(rect_at(frame.positions, r + 3), {-0.37f, ticks[k]}, {0.06f, 0.03f}, at + " left");
    }
}

TEST(JumpHudGeometry, BlockedVerdicts) {
    // The verdict function takes no map argument; it sees these tiles because the edited table
    // stands in for the built-in one while this object lives.
    EditableMap map;
    map.clear({490, 490}, {510, 510});
    map.water({503, 500});
    map.tree({504, 500});
    const zandrel_subzandrel::TileSet occupied{{501, 500}};
    const TileCoord own{500, 500};
    const TileCoord own_room = zandrel_subzandrel::map::room_of(own);
    struct Case {
        const char* name;
        AbilityClass ability;
        JumpKind kind;
        TileCoord target;
        bool blocked;
    };
    // An occupied tile blocks a blink but not a jump. Rooms follow other rules than tiles: the own
    // room is blocked, yet a room outside the world is not, while a tile off the map is.
    const Case cases[] = {
        {"jump onto a free tile", AbilityClass::Phy, JumpKind::Tiles, {502, 500}, false},
        {"jump onto the own tile", AbilityClass::Phy, JumpKind::Tiles, own, true},
        {"jump onto water", AbilityClass::Phy, JumpKind::Tiles, {503, 500}, true},
        {"jump onto a tree", AbilityClass::Phy, JumpKind::Tiles, {504, 500}, true},
        {"jump onto an occupied tile", AbilityClass::Phy, JumpKind::Tiles, {501, 500}, false},
        {"blink onto an occupied tile", AbilityClass::Magic, JumpKind::Tiles, {501, 500}, true},
        {"blink off the map", AbilityClass::Magic, JumpKind::Tiles, {-1, 500}, true},
        {"fly to the own room", AbilityClass::Phy, JumpKind::Rooms, own_room, true},
        {"teleport to the next room",
         AbilityClass::Magic,
         JumpKind::Rooms,
         {own_room.x + 1, own_room.y},
         false},
        {"teleport out of the world", AbilityClass::Magic, JumpKind::Rooms, {-1, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(target_blocked(c.ability, c.kind, c.target, own, occupied), c.blocked) << c.name;
}

// Every frame runs the sync system; the cleanup system runs only when a test calls leave_game().
// The map is a member because its edits last no longer than the object does.
struct JumpHud : ::testing::Test {
    HudApp hud;
    EditableMap map;
    engine::Entity me;

    void SetUp() override {
        map.clear({480, 480}, {520, 520});
        hud.app.add_systems(engine::Update, engine::system<sync_jump_hud>());
        hud.app.add_systems(kLeaveGame, engine::system<cleanup_jump_hud>());
        me = hud.local_character();
    }
    engine::World& world() { return hud.world(); }
    // Only writes the components, so the HUD changes at the next frame. The target is a tile or a
    // room depending on the kind, while the character's own position is a tile in both cases.
    void charge(AbilityClass ability, JumpKind kind, std::uint16_t radius, TileCoord target,
                TileCoord tile = {500, 500}) {
        const auto& rules = *world().resource<zandrel_subzandrel::jump::JumpRules>();
        JumpState state;
        state.class_ = ability;
        state.phase = JumpPhase::Charging{rules.ticks_to_reach(ability, kind, radius), target, 0, kind};
        // Confirms that the tick count maps back to the wanted radius; otherwise the cell counts
        // would be checked against a different charge. A failure leaves this helper before the
        // character is touched.
        ASSERT_EQ(rules.radius_of(ability, kind, std::get<JumpPhase::Charging>(state.phase).ticks), radius);
        world().insert(me, state);
        world().insert(me, GridMover{tile, std::nullopt, 0, 0});
    }
    void idle() { world().insert(me, JumpState{}); }
    // The reach entity (z −9.7) and the own-cell entity (z −9.69).
    std::pair<engine::Entity, engine::Entity> highlight() {
        const auto all = hud.with<JumpHudHighlight>();
        // The count is checked before indexing. The two entities are then told apart by depth, so
        // the order in which the query returns them does not matter.
        EXPECT_EQ(all.size(), 2u);
        if (all.size() != 2) return {};
        return hud.translation(all[0]).z < hud.translation(all[1]).z ? std::pair{all[0], all[1]}
                                                                     : std::pair{all[1], all[0]};
    }
    std::vector<engine::Entity> children(engine::Entity e) {
        return world().get<engine::Children>(e)->entities;
    }
};

TEST_F(JumpHud, HighlightCellsColoursAndDepths) {
    struct Case {
        const char* name;
        AbilityClass ability;
        JumpKind kind;
        std::uint16_t radius;
        TileCoord tile;
        std::vector<TileCoord> water;
        std::size_t reach_cells;
        engine::Colour reach;
        engine::Colour own;
    };
    // Reach cells leave out the own cell. A radius r covers 2r(r + 1) others, so radius 2 gives
    // 12, and three water tiles leave 9; (502, 500) still counts although (501, 500) before it is
    // water. Tile (5, 5) lies in room (0, 0), where two of the four neighbours fall outside the
    // world, leaving 2.
    const Case cases[] = {
        {"jump radius 0",
         AbilityClass::Phy,
         JumpKind::Tiles,
         0,
         {500, 500},
         {},
         0,
         engine::Colour::srgb(1.0f, 0.55f, 0.5f, 0.3f),
         engine::Colour::srgb(0.9f, 0.12f, 0.1f, 0.62f)},
        {"blink radius 2 beside water",
         AbilityClass::Magic,
         JumpKind::Tiles,
         2,
         {500, 500},
         {{501, 500}, {500, 502}, {498, 500}},
         9,
         engine::Colour::srgb(0.5f, 0.74f, 1.0f, 0.3f),
         engine::Colour::srgb(0.1f, 0.32f, 0.92f, 0.62f)},
        {"fly radius 1 from the corner room",
         AbilityClass::Phy,
         JumpKind::Rooms,
         1,
         {5, 5},
         {},
         2,
         engine::Colour::srgb(1.0f, 0.92f, 0.45f, 0.3f),
         engine::Colour::srgb(0.98f, 0.8f, 0.05f, 0.62f)},
        {"teleport radius 2",
         AbilityClass::Magic,
         JumpKind::Rooms,
         2,
         {500, 500},
         {},
         12,
         engine::Colour::srgb(0.8f, 0.7f, 1.0f, 0.3f),
         engine::Colour::srgb(0.62f, 0.45f, 0.95f, 0.62f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns the previous case's water back into grass.
        map.clear({480, 480}, {520, 520});
        for (const TileCoord w : c.water) map.water(w);
        charge(c.ability, c.kind, c.radius, c.tile, c.tile);
        hud.frame();
        const auto [reach, own] = highlight();
        EXPECT_EQ(hud.mesh(reach).vertex_count(), 4 * c.reach_cells);
        ASSERT_EQ(hud.mesh(own).vertex_count(), 4u);
        // The own cell sits 0.01 in front of the reach, so the order of the two blended layers is
        // fixed.
        EXPECT_FLOAT_EQ(hud.translation(reach).z, -9.7f);
        EXPECT_FLOAT_EQ(hud.translation(own).z, -9.69f);
        expect_colour(hud.material(reach).colour, c.reach, "reach");
        expect_colour(hud.material(own).colour, c.own, "own");
        EXPECT_TRUE(hud.material(reach).blends());
        EXPECT_EQ(*world().get<engine::LayerMask>(reach), engine::LayerMask::of({1}));
        const auto own_positions = hud.mesh(own).positions;
        if (c.kind == JumpKind::Tiles) {
            expect_rect(rect_at(own_positions, 0), tile_centre(c.tile.x, c.tile.y), {0.5f, 0.5f}, "own tile");
        } else {
            const TileCoord room = zandrel_subzandrel::map::room_of(c.tile);
            // A room spans 23 by 13 tiles, so half extents of 11.15 and 6.15 leave a margin of
            // 0.35 on each side. A tile's highlight fills its cell completely.
            expect_rect(rect_at(own_positions, 0), room_centre(room.x, room.y), {11.15f, 6.15f}, "own room");
        }
        // Takes the highlight down so that the next case is built from nothing instead of updating
        // this one.
        idle();
        hud.frame();
    }
}

TEST_F(JumpHud, IndicatorMovesWhileItsVerdictHoldsAndIsRebuiltWhenItFlips) {
    charge(AbilityClass::Magic, JumpKind::Tiles, 3, {501, 501});
    hud.frame();
    const auto indicators = hud.with<JumpHudIndicator>();
    ASSERT_EQ(indicators.size(), 1u);
    const engine::Entity indicator = indicators[0];
    // Kept for comparison after the target moves: equal entities then mean the highlight was not
    // respawned.
    const auto highlights = hud.with<JumpHudHighlight>();
    EXPECT_EQ(hud.translation(indicator), (glm::vec3{601.5f, 601.5f, 0.5f}));
    const auto parts = children(indicator);
    // The order of the children matters here and below: the frame comes first, the arrows second.
    ASSERT_EQ(parts.size(), 2u);
    const engine::Entity frame = parts[0];
    const engine::Entity arrows = parts[1];
    EXPECT_EQ(hud.mesh(frame).vertex_count(), 96u);
    EXPECT_EQ(world().get<JumpHudArrows>(arrows)->base, 1.0f);
    EXPECT_EQ(world().get<engine::Transform>(arrows)->scale, glm::vec3(1.0f))
        << "no pulse in the build frame";
    expect_colour(hud.material(frame).colour, engine::Colour::srgb(0.08f, 0.2f, 0.7f, 1.0f),
                  "blink indicator");
    EXPECT_FALSE(hud.material(frame).blends());

    // Another allowed tile: the same entities move, the arrows pulse, the highlight stays.
    charge(AbilityClass::Magic, JumpKind::Tiles, 3, {502, 501});
    hud.frame();
    EXPECT_EQ(hud.with<JumpHudIndicator>(), indicators);
    EXPECT_EQ(hud.with<JumpHudHighlight>(), highlights);
    EXPECT_EQ(hud.translation(indicator), (glm::vec3{602.5f, 601.5f, 0.5f}));
    const double t = world().resource<engine::Time>()->elapsed_seconds_f64();
    // The scale swings between 1.0, when the sine is −1, and 0.86, when it is 1. It depends on the
    // application's clock, so the time is read after the frame that applied it.
    const float pulse = 1.0f - 0.14f * (0.5f * static_cast<float>(std::sin(6.0 * t)) + 0.5f);
    EXPECT_FLOAT_EQ(world().get<engine::Transform>(arrows)->scale.x, pulse);
    EXPECT_EQ(world().get<engine::Transform>(arrows)->scale.z, 1.0f);

    // A tile another character holds: grey, rebuilt.
    world().resource_mut<zandrel_subzandrel::jump::OccupiedTiles>()->tiles.insert({503, 501});
    charge(AbilityClass::Magic, JumpKind::Tiles, 3, {503, 501});
    hud.frame();
    const auto grey = hud.with<JumpHudIndicator>();
    ASSERT_EQ(grey.size(), 1u);
    // A flipped verdict must give a new entity and also remove the old one; the count of one above
    // rules out both being shown together.
    EXPECT_NE(grey[0], indicator);
    EXPECT_FALSE(world().alive(indicator));
    expect_colour(hud.material(children(grey[0])[0]).colour, engine::Colour::srgb(0.4f, 0.4f, 0.44f, 1.0f),
                  "blocked indicator");

    // A teleport target outside the world carries the indicator, a room-sized frame with arrows of base 8.
    charge(AbilityClass::Magic, JumpKind::Rooms, 1, {-1, 3});
    hud.frame();
    const auto room_indicator = hud.with<JumpHudIndicator>();
    ASSERT_EQ(room_indicator.size(), 1u);
    EXPECT_EQ(hud.translation(room_indicator[0]), (glm::vec3{room_centre(-1, 3), 0.5f}));
    const auto bounds = hud.mesh(children(room_indicator[0])[0]).bounds().value();
    // The frame's outer edges match a whole room of 23 by 13 tiles, with none of the margin the
    // room highlight has.
    EXPECT_FLOAT_EQ(bounds.max.x - bounds.min.x, 23.0f);
    EXPECT_FLOAT_EQ(bounds.max.y - bounds.min.y, 13.0f);
    EXPECT_EQ(world().get<JumpHudArrows>(children(room_indicator[0])[1])->base, 8.0f);
}

TEST_F(JumpHud, GoneInTheFrameTheChargeEndsOrTheViewLeavesAndOnLeavingTheGame) {
    struct Case {
        const char* name;
        std::function<void(JumpHud&)> end;
    };
    const Case cases[] = {
        {"charge ends", [](JumpHud& t) { t.idle(); }},
        {"view leaves the Overworld", [](JumpHud& t) { t.hud.view_subworld(4); }},
        {"no controlled character", [](JumpHud& t) { t.world().despawn(t.me); }},
        {"game screen left", [](JumpHud& t) { t.hud.leave_game(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have despawned the character or switched the view, so both are
        // restored before charging again.
        if (!world().alive(me)) me = hud.local_character();
        hud.view_subworld(1);
        charge(AbilityClass::Phy, JumpKind::Tiles, 2, {501, 500});
        hud.frame();
        ASSERT_EQ(hud.with<JumpHudHighlight>().size(), 2u);
        c.end(*this);
        // Leaving the game screen runs the cleanup at once. The charge is still active and the
        // view is still the Overworld, so a frame here would let the sync system build the HUD
        // again before the checks.
        if (std::string(c.name) != "game screen left") hud.frame();
        EXPECT_TRUE(hud.with<JumpHudHighlight>().empty());
        EXPECT_TRUE(hud.with<JumpHudIndicator>().empty());
        EXPECT_TRUE(hud.with<JumpHudArrows>().empty());
        // In the view and game screen cases the charge is still set; ending it and running a frame
        // makes the next case start without a HUD.
        if (world().alive(me)) idle();
        hud.frame();
    }
}

TEST_F(JumpHud, CellsAtTheEdgeOfTheCoordinateRangeNeitherWrapNorCrash) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // The neighbours of these tiles would overflow a signed 32-bit coordinate, and the tiles
    // themselves are off the map. Both highlight entities must still exist, with empty meshes.
    for (const TileCoord tile : {TileCoord{kMax, kMax}, TileCoord{kMin, kMin}}) {
        charge(AbilityClass::Phy, JumpKind::Tiles, 3, {kMax, kMin}, tile);
        hud.frame();
        const auto [reach, own] = highlight();
        EXPECT_EQ(hud.mesh(reach).vertex_count(), 0u);
        EXPECT_EQ(hud.mesh(own).vertex_count(), 0u);
    }
    EXPECT_EQ(offset_cell({kMax, 0}, 1, 0), std::nullopt);
    EXPECT_EQ(offset_cell({kMin, 0}, -1, 0), std::nullopt);
    // A step back from either limit stays in range, so being at the edge alone is no reason to
    // drop a cell.
    EXPECT_EQ(offset_cell({kMax, kMin}, -1, 1), (TileCoord{kMax - 1, kMin + 1}));
}

}  // namespace

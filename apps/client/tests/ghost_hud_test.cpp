// The ghost HUD: frames and the out-of-reach cover over the 3 × 3 block, the rebuild on any key change, the
// exit spiral's verdicts, the hiding of every ghost's body and the veil's wavering colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/ecs/ecs.hpp"
#include "hud_support.hpp"
#include "zandrel_client/portal_hud/ghost_hud.hpp"

namespace {

using namespace hud_test;
using namespace zandrel_client::portal_hud;
using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;

// Filled by a watcher system with the entities whose Visibility changed in the latest frame.
struct Written {
    std::vector<engine::Entity> entities;
};

struct GhostHud : ::testing::Test {
    HudApp hud;
    EditableMap map;
    engine::Entity me;

    void SetUp() override {
        // Both systems run in Update in a fixed order, so a single hud.frame() after a change of
        // PortalState is enough to see its effect on the HUD and on the bodies.
        hud.app.add_systems(engine::Update, engine::chain(engine::system<sync_ghost_hud>(),
                                                          engine::system<hide_ghost_casters>()));
        me = hud.local_character();
        // Visibility is the component hide_ghost_casters switches, so the local character has one
        // from the start.
        world().insert(me, engine::Visibility::Inherited);
    }
    engine::World& world() { return hud.world(); }
    // Inserting replaces the previous PortalState. A test moves the looked-at room or changes the
    // phase by calling this or exit() again and then stepping a frame.
    void ghost(TileCoord origin, TileCoord room) {
        world().insert(me, PortalState{PortalPhase::Ghost{origin, room, 0}});
    }
    void exit(TileCoord origin, TileCoord room, TileCoord target) {
        world().insert(me, PortalState{PortalPhase::ExitPlacing{origin, room, target, 0}});
    }
    // Ghost HUD parts by depth.
    std::vector<engine::Entity> parts_at(float z) {
        // Depth tells the kinds of part apart: 0.3 the heavy frame, 0.29 the light frames, -0.2
        // the cover, -9.6 the exit tiles and -9.65 the veil. The tolerance is far smaller than the
        // 0.01 between the two frame depths.
        std::vector<engine::Entity> out;
        for (const engine::Entity e : hud.with<GhostHudPart>())
            if (std::abs(hud.translation(e).z - z) < 1e-6f) out.push_back(e);
        return out;
    }
};

TEST_F(GhostHud, FramesAndCoverFollowTheWorldAndTheReach) {
    struct Case {
        const char* name;
        TileCoord origin;
        TileCoord room;
        // Light frames are drawn for the rooms of the block that exist, in reach or not: 9 inside
        // the world, 6 along an edge, 4 in the corner.
        std::size_t frames;
        // Rooms count as out of reach when the steps in x and y from the origin add up to more
        // than 34. From (10,10), room (27,27) is 17 + 17 = 34 and stays open, while (28,27) is 35
        // and is covered. The list runs row by row, the order of the rectangles in the cover's
        // mesh.
        std::vector<TileCoord> covered;
    };
    const Case cases[] = {
        {"corner room", {0, 0}, {0, 0}, 4, {}},
        {"34 rooms away", {10, 10}, {27, 27}, 9, {{28, 27}, {27, 28}, {28, 28}}},
        {"the looked-at room itself out of reach",
         {0, 0},
         {35, 0},
         6,
         {{35, 0}, {36, 0}, {34, 1}, {35, 1}, {36, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ghost(c.origin, c.room);
        hud.frame();
        const auto heavy = parts_at(0.3f);
        // Exactly one heavy frame also shows that the parts of the previous case are gone, as the
        // same app serves all the cases.
        ASSERT_EQ(heavy.size(), 1u);
        EXPECT_EQ(hud.translation(heavy[0]),
                  (glm::vec3{zandrel_client::jump_hud::room_centre(c.room.x, c.room.y), 0.3f}));
        expect_colour(hud.material(heavy[0]).colour, engine::Colour::srgb(0.04f, 0.52f, 0.58f, 1.0f),
                      "heavy frame");
        EXPECT_EQ(parts_at(0.29f).size(), c.frames);
        const auto veil = parts_at(-9.65f);
        ASSERT_EQ(veil.size(), 1u);
        EXPECT_TRUE(world().has<GhostVeil>(veil[0]));
        // 34.5 × 19.5 is one and a half rooms of 23 × 13 tiles, half the extent of the 3 × 3
        // block. The veil keeps this size in the corner too, where five of the nine rooms do not
        // exist.
        expect_rect(rect_at(hud.mesh(veil[0]).positions, 0),
                    zandrel_client::jump_hud::room_centre(c.room.x, c.room.y), {34.5f, 19.5f}, "veil");
        const auto cover = parts_at(-0.2f);
        // With nothing to cover there is no cover entity at all, rather than one with an empty
        // mesh.
        if (c.covered.empty()) {
            EXPECT_TRUE(cover.empty());
        } else {
            ASSERT_EQ(cover.size(), 1u);
            const auto& positions = hud.mesh(cover[0]).positions;
            // One mesh holds the whole cover, with four vertices for each covered room; 11.5 × 6.5
            // below is half a room.
            ASSERT_EQ(positions.size(), 4 * c.covered.size());
            for (std::size_t i = 0; i < c.covered.size(); ++i)
                expect_rect(rect_at(positions, i),
                            zandrel_client::jump_hud::room_centre(c.covered[i].x, c.covered[i].y),
                            {11.5f, 6.5f}, "cover " + std::to_string(i));
            EXPECT_FALSE(hud.material(cover[0]).blends());
        }
        EXPECT_TRUE(parts_at(-9.6f).empty()) << "no exit tiles while only looking";
        EXPECT_TRUE(hud.with<GhostHudTarget>().empty());
    }
}

TEST_F(GhostHud, ExitStepRebuildsAndTheSpiralMovesUntilItsVerdictFlips) {
    const TileCoord room{21, 38};
    // Makes the whole room free ground first, so that the water and the tree set next are its only
    // blocked tiles. Room (21,38) runs from tile (483,494) to tile (505,506), both included.
    map.clear({21 * 23, 38 * 13}, {21 * 23 + 22, 38 * 13 + 12});
    map.water({21 * 23 + 1, 38 * 13});
    map.tree({21 * 23 + 2, 38 * 13});
    const TileCoord free_a{21 * 23 + 5, 38 * 13 + 5};
    const TileCoord free_b{21 * 23 + 6, 38 * 13 + 5};
    const TileCoord occupied{21 * 23 + 7, 38 * 13 + 5};
    // Occupancy lives in a resource apart from the map. It turns the spiral's verdict but leaves
    // the highlighted tiles alone.
    world().resource_mut<zandrel_subzandrel::jump::OccupiedTiles>()->tiles.insert(occupied);

    ghost({20, 38}, room);
    hud.frame();
    // Kept from the looking step, so that the change to placing the exit can be seen to replace
    // every one of these entities.
    const auto looking = hud.with<GhostHudPart>();

    exit({20, 38}, room, free_a);
    hud.frame();
    for (const engine::Entity e : looking) EXPECT_FALSE(world().alive(e)) << "every part is rebuilt";
    const auto tiles = parts_at(-9.6f);
    ASSERT_EQ(tiles.size(), 1u);
    // The room has 23 × 13 = 299 tiles; without the water and the tree 297 remain, each a
    // rectangle of four vertices, 1188 in all.
    EXPECT_EQ(hud.mesh(tiles[0]).vertex_count(), (23u * 13u - 2u) * 4u)
        << "occupied tiles are highlighted too";
    // Taken after the change of phase, for the comparison at the end of the steps.
    const auto parts = hud.with<GhostHudPart>();

    const engine::Colour free = engine::Colour::srgb(0.04f, 0.52f, 0.58f, 1.0f);
    const engine::Colour blocked = engine::Colour::srgb(0.40f, 0.40f, 0.44f, 1.0f);
    struct Step {
        const char* name;
        TileCoord target;
        // Whether the spiral is still the entity of the step before. A new target with the same
        // verdict only moves it; when the verdict flips between free and blocked it is spawned
        // anew with the other colour.
        bool same_entity;
        engine::Colour colour;
    };
    // Order matters, as each row is compared with the one before. The verdict flips twice, at the
    // occupied tile and at the last row; water, tree and the tile just left of the room stay
    // blocked and keep the entity.
    const Step steps[] = {
        {"free tile", free_a, true, free},
        {"another free tile", free_b, true, free},
        {"occupied tile", occupied, false, blocked},
        {"water", {21 * 23 + 1, 38 * 13}, true, blocked},
        {"tree", {21 * 23 + 2, 38 * 13}, true, blocked},
        {"outside the room", {21 * 23 - 1, 38 * 13}, true, blocked},
        {"free again", free_a, false, free},
    };
    // The spiral spawned for free_a above. The first step aims at the same tile again, so it must
    // find this entity unchanged.
    engine::Entity last = hud.with<GhostHudTarget>().at(0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        exit({20, 38}, room, s.target);
        hud.frame();
        const auto spiral = hud.with<GhostHudTarget>();
        ASSERT_EQ(spiral.size(), 1u);
        EXPECT_EQ(spiral[0] == last, s.same_entity);
        EXPECT_EQ(hud.translation(spiral[0]),
                  (glm::vec3{zandrel_client::jump_hud::tile_centre(s.target.x, s.target.y), 0.4f}));
        expect_colour(hud.material(spiral[0]).colour, s.colour, "exit spiral");
        EXPECT_GT(hud.mesh(spiral[0]).positions[0].x, 0.0f) << "the mirrored spiral";
        last = spiral[0];
    }
    EXPECT_EQ(hud.with<GhostHudPart>(), parts) << "moving the exit never rebuilds the room parts";

    // Back to looking, then out of the ghost phases: everything goes.
    ghost({20, 38}, room);
    hud.frame();
    EXPECT_TRUE(hud.with<GhostHudTarget>().empty());
    EXPECT_TRUE(parts_at(-9.6f).empty());
    // The default state is neither of the two ghost phases, so the room parts go as well.
    world().insert(me, PortalState{});
    hud.frame();
    EXPECT_TRUE(hud.with<GhostHudPart>().empty());
}

TEST_F(GhostHud, EveryGhostsBodyIsHiddenAndComesBackInherited) {
    struct Case {
        const char* name;
        PortalPhase phase;
        engine::Visibility before;
        engine::Visibility after;
        // Whether hide_ghost_casters has to write the component. Where the value already fits, it
        // must leave it alone, or everything that watches for changes would run for nothing.
        bool written;
    };
    // The two ghost phases force Hidden whatever stood there before. Outside them only Hidden is
    // turned back, to Inherited; Visible and Inherited stay as they are.
    const Case cases[] = {
        {"ghost shown", PortalPhase::Ghost{{1, 1}, {1, 1}, 0}, engine::Visibility::Inherited,
         engine::Visibility::Hidden, true},
        {"exit placing visible", PortalPhase::ExitPlacing{{1, 1}, {1, 1}, {30, 20}, 0},
         engine::Visibility::Visible, engine::Visibility::Hidden, true},
        {"ghost already hidden", PortalPhase::Ghost{{1, 1}, {2, 1}, 0}, engine::Visibility::Hidden,
         engine::Visibility::Hidden, false},
        {"idle hidden", PortalPhase::Idle{}, engine::Visibility::Hidden, engine::Visibility::Inherited, true},
        {"sucking visible", PortalPhase::Sucking{{3, 3}, 2, 4}, engine::Visibility::Visible,
         engine::Visibility::Visible, false},
        {"placing inherited", PortalPhase::Placing{{3, 3}, 0}, engine::Visibility::Inherited,
         engine::Visibility::Inherited, false},
    };
    hud.view_subworld(4);  // remote or not, HUD or not: bodies of ghosts vanish everywhere
    hud.world().init_resource<Written>();
    // The watcher runs in Last, after the systems in Update, so it sees their writes in the same
    // frame. It clears the list first, which leaves the changes of one frame in it.
    hud.app.add_systems(
        engine::Last,
        engine::system([](engine::Query<engine::Entity, engine::Changed<engine::Visibility>> changed,
                          engine::ResMut<Written> written) {
            written->entities.clear();
            for (auto [e] : changed) written->entities.push_back(e);
        }));
    std::vector<engine::Entity> remotes;
    // Spawned without RenderedCharacter, which keeps hide_ghost_casters away from them for now.
    // The first frame can then use up the changes that come from spawning, and the second shows
    // only the system's own writes.
    for (const Case& c : cases) remotes.push_back(world().spawn_with(PortalState{c.phase}, c.before));
    hud.frame();  // the watcher's first run sees every value as changed
    for (const engine::Entity e : remotes)
        world().insert(e, zandrel_client::presentation::RenderedCharacter{});
    hud.frame();
    // A copy, because the next frame clears the resource's list.
    const std::vector<engine::Entity> written = world().resource<Written>()->entities;
    hud.frame();
    EXPECT_TRUE(world().resource<Written>()->entities.empty()) << "a settled visibility is not written again";
    for (std::size_t i = 0; i < remotes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(*world().get<engine::Visibility>(remotes[i]), cases[i].after);
        // A count of exactly one also rules out an entity being listed twice.
        EXPECT_EQ(std::count(written.begin(), written.end(), remotes[i]) == 1, cases[i].written);
    }
    EXPECT_TRUE(hud.with<GhostHudPart>().empty()) << "no HUD outside the Overworld";
}

TEST(GhostVeilWaver, ColourFollowsTheClockNotTheVeil) {
    HudApp hud;
    hud.app.add_systems(engine::Update, engine::system<waver_ghost_veil>());
    auto& materials = *hud.world().resource_mut<engine::AssetStore<engine::ColourMaterial>>();
    const auto handle = materials.add(engine::ColourMaterial::of(engine::Colour::white()));
    hud.world().spawn_with(GhostVeil{handle});
    hud.world().spawn_with(
        GhostVeil{engine::AssetHandle<engine::ColourMaterial>{}});  // a veil whose material is gone
    // Six steps of 0.2 s give the colour time to move, so a constant colour would not pass every
    // step.
    for (int frame = 0; frame < 6; ++frame) {
        hud.frame(engine::Duration{200'000'000});
        const double seconds = hud.world().resource<engine::Time>()->elapsed_seconds_f64();
        // The expected value is worked out from the elapsed time alone. A veil that is rebuilt
        // when the room changes therefore goes on with the colour of the old one instead of
        // starting over.
        const double x = seconds * 0.9 * 2.0 * std::numbers::pi;
        // Two slow waves: s1 repeats after about 4.8 s (0.23 × 0.9 turns a second) and s2 after
        // about 3.2 s. The angle stays in double and only the sine is narrowed to float.
        const auto s1 = static_cast<float>(std::sin(0.23 * x + 1.3));
        const auto s2 = static_cast<float>(std::sin(0.35 * x));
        // Red, green and blue shift together by at most 0.03 while the opacity swings by itself
        // between 0.68 and 0.80.
        expect_colour(hud.world().resource<engine::AssetStore<engine::ColourMaterial>>()->get(handle)->colour,
                      engine::Colour::srgb(0.52f + 0.03f * s1, 0.53f + 0.03f * s1, 0.56f + 0.03f * s1,
                                           0.74f + 0.06f * s2),
                      std::to_string(seconds) + " s");
    }
}

}  // namespace

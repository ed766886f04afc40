// Portals and the placement HUD: the spiral and its mirror image, the spin, the tiles a portal may go on,
// the target spiral that moves while its verdict holds, and the clean-up that takes the portals along.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/log.hpp"
#include "engine/ecs/ecs.hpp"
#include "hud_support.hpp"
#include "zandrel_client/portal_hud/portal_hud.hpp"

namespace {

using namespace hud_test;
using namespace zandrel_client::portal_hud;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::portal::Portal;
using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;
using zandrel_world_data::subworld::GridMover;

// The mirrored form must be the plain one with x negated and nothing else changed, so the shape is
// checked in detail on the plain form and then carried over vertex by vertex.
TEST(PortalSpiral, BothFormsWindTwoAndAQuarterTurnsInwardCounterClockwise) {
    const FlatGeometry plain = spiral_geometry();
    const FlatGeometry mirrored = mirrored_spiral_geometry();
    for (const FlatGeometry* g : {&plain, &mirrored}) {
        // 194 vertices are 97 pairs of an inner and an outer edge point. The 96 quads between
        // neighbouring pairs split into 192 triangles.
        ASSERT_EQ(g->positions.size(), 194u);
        ASSERT_EQ(g->indices.size(), 192u * 3u);
        EXPECT_TRUE(all_counter_clockwise(g->positions, g->indices));
    }
    // Starts 0.46 m out at 135°, 0.03 m wide; ends 0.05 m out, 0.1 m wide, its inner edge on the centre.
    const glm::vec2 d{-std::sqrt(0.5f), std::sqrt(0.5f)};
    // Half of the 0.03 m width lies on either side of the 0.46 m radius: 0.46 - 0.015 = 0.445 for
    // the inner edge and 0.475 for the outer one.
    EXPECT_NEAR(glm::length(plain.positions[0] - 0.445f * d), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(plain.positions[1] - 0.475f * d), 0.0f, 1e-5f);
    // At the inner end half the width equals the radius, 0.05 - 0.05 = 0, so the last inner vertex
    // meets the centre and the last outer one lies 0.1 m out.
    EXPECT_NEAR(glm::length(plain.positions[192]), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(plain.positions[193]), 0.1f, 1e-5f);
    // The end angle 4.5π + 3π/4 points along (cos, sin) of 5.25π = 225°.
    EXPECT_NEAR(plain.positions[193].x, 0.1f * -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(plain.positions[193].y, 0.1f * -std::sqrt(0.5f), 1e-5f);
    for (std::size_t i = 0; i < plain.positions.size(); ++i)
        ASSERT_EQ(mirrored.positions[i], (glm::vec2{-plain.positions[i].x, plain.positions[i].y})) << i;
    // Negating x reverses the winding of a triangle, so the mirrored form swaps two indices in
    // each: 0, 1, 2 becomes 0, 2, 1. Without the swap it would wind clockwise.
    EXPECT_EQ((std::vector<std::uint32_t>(plain.indices.begin(), plain.indices.begin() + 6)),
              (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ((std::vector<std::uint32_t>(mirrored.indices.begin(), mirrored.indices.begin() + 6)),
              (std::vector<std::uint32_t>{0, 2, 1, 1, 2, 3}));
}

struct PlacedPortals : ::testing::Test {
    HudApp hud;
    void SetUp() override {
        // Drawing comes before turning in the chain, and the tests run at least one frame before
        // they read a Transform or a child from a portal.
        hud.app.add_systems(engine::Update, engine::chain(engine::system<render_new_portals>(),
                                                          engine::system<animate_portals>()));
        hud.app.add_systems(kLeaveGame, engine::system<cleanup_portal_hud>());
    }
    engine::World& world() { return hud.world(); }
    // The tile in Portal and the WorldPosition are given separately. The drawing is expected at
    // the WorldPosition, here (103.5, 104.5).
    engine::Entity portal(bool spinning, bool mirrored, std::array<std::uint8_t, 3> colour = {255, 0, 0}) {
        return world().spawn_with(Portal{{3, 4}, spinning, mirrored, 9, colour},
                                  WorldPosition{103.5f, 104.5f});
    }
    // The signed angle of the portal's rotation about z.
    float angle(engine::Entity e) {
        const glm::quat q = world().get<engine::Transform>(e)->rotation;
        // Holds only for a turn about z alone, where z = sin(a/2) and w = cos(a/2). The result
        // keeps its sign, which tells the two spin directions apart.
        return 2.0f * std::atan2(q.z, q.w);
    }
};

TEST_F(PlacedPortals, DrawnOnceInTheirColourAndTurnedOnlyWhenSpinning) {
    struct Case {
        const char* name;
        bool spinning;
        bool mirrored;
        float radians_per_second;
    };
    // Mirroring reverses the spin as well as the shape, but it must not start one: the still
    // mirrored portal stays at angle 0.
    const Case cases[] = {
        {"still", false, false, 0.0f},
        {"still mirrored", false, true, 0.0f},
        {"spinning", true, false, 3.0f},
        {"spinning mirrored", true, true, -3.0f},
    };
    std::vector<engine::Entity> portals;
    for (const Case& c : cases) portals.push_back(portal(c.spinning, c.mirrored));
    // A frame of zero length draws the portals without turning them, so the later frames alone
    // account for the whole measured angle.
    hud.frame(engine::Duration{0});
    for (std::size_t i = 0; i < portals.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const engine::Entity p = portals[i];
        EXPECT_TRUE(world().has<RenderedPortal>(p));
        EXPECT_EQ(hud.translation(p), (glm::vec3{103.5f, 104.5f, 0.4f}));
        // The portal entity carries place and rotation, and its single child carries the mesh at
        // zero offset. Turning the parent therefore turns the spiral about its own centre.
        const auto& spiral = world().get<engine::Children>(p)->entities;
        ASSERT_EQ(spiral.size(), 1u);
        EXPECT_EQ(hud.translation(spiral[0]), glm::vec3(0.0f));
        EXPECT_EQ(*world().get<engine::LayerMask>(spiral[0]), engine::LayerMask::of({1}));
        expect_colour(hud.material(spiral[0]).colour, engine::Colour::srgb(1.0f, 0.0f, 0.0f, 1.0f), "red");
        EXPECT_FALSE(hud.material(spiral[0]).blends());
        const glm::vec3 start = hud.mesh(spiral[0]).positions[0];
        EXPECT_EQ(start.x < 0.0f, !cases[i].mirrored) << "the plain spiral starts at 135°";
    }
    // Moving a portal later does not move its drawing; 0.5 s of spin turns 1.5 rad either way.
    world().insert(portals[2], WorldPosition{0.0f, 0.0f});
    // Five frames of 100,000,000 ns make 0.5 s, and 3 rad/s over that time gives 1.5 rad.
    for (int i = 0; i < 5; ++i) hud.frame(engine::Duration{100'000'000});
    for (std::size_t i = 0; i < portals.size(); ++i) {
        EXPECT_NEAR(angle(portals[i]), cases[i].radians_per_second * 0.5f, 1e-4f) << cases[i].name;
        // The drawing system has run in each of these frames too, so a second child would mean
        // that an already drawn portal was taken for a new one.
        EXPECT_EQ(world().get<engine::Children>(portals[i])->entities.size(), 1u) << "drawn once";
    }
    EXPECT_EQ(hud.translation(portals[2]), (glm::vec3{103.5f, 104.5f, 0.4f}));
}

TEST_F(PlacedPortals, LeavingTheGameTakesThePortalsAlongQuietly) {
    std::vector<engine::log::Record> lines;
    // The sink writes into a local vector by reference, so the previous sink has to be back in
    // place before this test returns.
    const engine::log::Sink previous =
        engine::log::set_sink([&lines](const engine::log::Record& r) { lines.push_back(r); });
    const engine::Entity a = portal(true, false);
    const engine::Entity b = portal(false, true);
    hud.frame();
    // The child has to be noted now, because the portal that lists it is gone after the clean-up.
    const engine::Entity spiral = world().get<engine::Children>(a)->entities[0];
    hud.leave_game();
    hud.frame();
    engine::log::set_sink(previous);
    EXPECT_FALSE(world().alive(a));
    EXPECT_FALSE(world().alive(b));
    EXPECT_FALSE(world().alive(spiral));
    // The streamed message is evaluated only when the expectation fails, that is when there is a
    // first record to read.
    EXPECT_TRUE(lines.empty()) << lines.front().message;
    EXPECT_EQ(hud.stores()[0], 0u) << "the spirals' meshes go with them";
}

struct PlacementHud : ::testing::Test {
    HudApp hud;
    EditableMap map;
    engine::Entity me;
    const TileCoord caster{500, 500};

    void SetUp() override {
        // The cleared area reaches 10 tiles from the caster on each side, well beyond the reach of
        // 4 that the cases below use.
        map.clear({490, 490}, {510, 510});
        hud.app.add_systems(engine::Update, engine::system<sync_portal_hud>());
        hud.app.add_systems(kLeaveGame, engine::system<cleanup_portal_hud>());
        me = hud.local_character();
        world().insert(me, GridMover{caster, std::nullopt, 0, 0});
    }
    engine::World& world() { return hud.world(); }
    void aim(TileCoord target) { world().insert(me, PortalState{PortalPhase::Placing{target, 0}}); }
    void stand(TileCoord tile) { world().insert(me, GridMover{tile, std::nullopt, 0, 0}); }
    // The two meshes are told apart by height alone: the other tiles lie lower, at -9.7, and the
    // caster's tile at -9.69. A wrong count returns null entities instead of indexing past the
    // end.
    std::pair<engine::Entity, engine::Entity> highlight() {
        const auto all = hud.with<PortalHudHighlight>();
        EXPECT_EQ(all.size(), 2u);
        if (all.size() != 2) return {};
        return hud.translation(all[0]).z < hud.translation(all[1]).z ? std::pair{all[0], all[1]}
                                                                     : std::pair{all[1], all[0]};
    }
    engine::Entity target() {
        const auto all = hud.with<PortalHudTarget>();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? engine::Entity{} : all[0];
    }
};

TEST_F(PlacementHud, HighlightsEveryTileAPortalMayGoOn) {
    aim({501, 500});
    hud.frame();
    auto [other, own] = highlight();
    // A Manhattan distance of at most 4 covers 41 tiles. Without the caster's own tile 40 remain,
    // with four vertices each.
    EXPECT_EQ(hud.mesh(other).vertex_count(), 40u * 4u);
    EXPECT_EQ(hud.mesh(own).vertex_count(), 4u);
    EXPECT_FLOAT_EQ(hud.translation(other).z, -9.7f);
    EXPECT_FLOAT_EQ(hud.translation(own).z, -9.69f);
    expect_colour(hud.material(other).colour, engine::Colour::srgb(0.45f, 0.88f, 0.85f, 0.28f),
                  "other tiles");
    expect_colour(hud.material(own).colour, engine::Colour::srgb(0.08f, 0.70f, 0.68f, 0.55f), "caster tile");
    expect_rect(rect_at(hud.mesh(own).positions, 0), {600.5f, 600.5f}, {0.5f, 0.5f}, "caster square");

    // Water in reach and the caster on a tree: both meshes still come, the own one empty.
    map.water({500, 504});
    map.tree({502, 502});
    // The new place is at distance 2 + 2 = 4 from the water, so the water tile is still within
    // reach and has to be left out.
    stand({502, 502});
    hud.frame();
    std::tie(other, own) = highlight();
    EXPECT_EQ(hud.mesh(own).vertex_count(), 0u);
    // 41 tiles in reach, less the caster's own and the water, leave 39.
    EXPECT_EQ(hud.mesh(other).vertex_count(), 39u * 4u);
}

TEST_F(PlacementHud, TargetMovesWhileItsVerdictHoldsAndFlipsColourByRespawn) {
    map.water({503, 500});
    const engine::Colour allowed = engine::Colour::srgb(0.04f, 0.52f, 0.58f, 1.0f);
    const engine::Colour refused = engine::Colour::srgb(0.40f, 0.40f, 0.44f, 1.0f);
    struct Step {
        const char* name;
        TileCoord target;
        bool same_entity;
        engine::Colour colour;
    };
    // The entity survives as long as the verdict stays the same, even if the reason for a refusal
    // changes. It is replaced when the verdict flips. The water tile is only 3 away, so distance
    // cannot be what refuses it, and the last tile sits exactly at the limit of 4.
    const Step steps[] = {
        {"first aim again", {501, 500}, true, allowed},
        {"another allowed tile", {501, 501}, true, allowed},
        {"the caster's own tile", {500, 500}, false, refused},
        {"Manhattan distance 5", {505, 500}, true, refused},
        {"water", {503, 500}, true, refused},
        {"back in reach", {500, 504}, false, allowed},
    };
    engine::Entity last;
    aim(steps[0].target);
    hud.frame();
    const auto first_highlight = hud.with<PortalHudHighlight>();
    last = target();
    // Each step is compared with the entity of the step before, so the order of the table matters.
    // The first step repeats the opening aim to show that an unchanged target is kept.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        aim(s.target);
        hud.frame();
        const engine::Entity now = target();
        EXPECT_EQ(now == last, s.same_entity);
        EXPECT_EQ(hud.translation(now),
                  (glm::vec3{zandrel_client::jump_hud::tile_centre(s.target.x, s.target.y), 0.4f}));
        expect_colour(hud.material(now).colour, s.colour, "target spiral");
        EXPECT_EQ(hud.mesh(now).positions[0].x < 0.0f, true) << "never the mirrored spiral";
        last = now;
    }
    EXPECT_EQ(hud.with<PortalHudHighlight>(), first_highlight) << "the caster did not move";
}

TEST_F(PlacementHud, GoneInTheSameFrameWhenPlacingOrTheOverworldEnds) {
    struct Case {
        const char* name;
        std::function<void(PlacementHud&)> end;
    };
    const Case cases[] = {
        {"idle", [](PlacementHud& t) { t.world().insert(t.me, PortalState{}); }},
        {"sucking",
         [](PlacementHud& t) {
             t.world().insert(t.me, PortalState{PortalPhase::Sucking{{501, 500}, 3, 4}});
         }},
        {"arena view", [](PlacementHud& t) { t.hud.view_subworld(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // View and aim are set anew for each case, since the case before may have ended the
        // placing or changed the view.
        hud.view_subworld(1);
        aim({501, 500});
        hud.frame();
        ASSERT_EQ(hud.with<PortalHudHighlight>().size(), 2u);
        ASSERT_EQ(hud.with<PortalHudTarget>().size(), 1u);
        c.end(*this);
        // One frame has to be enough: no highlight or target may linger into a second one.
        hud.frame();
        EXPECT_TRUE(hud.with<PortalHudHighlight>().empty());
        EXPECT_TRUE(hud.with<PortalHudTarget>().empty());
    }
}

}  // namespace

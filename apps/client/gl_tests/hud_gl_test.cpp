// The HUDs, the suction particles and an arena drawn by the real renderer, each framed by its own camera,
// checked by tolerant pixel samples and saved as PNGs beside the test's temporary files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../tests/hud_support.hpp"
#include "../tests/subzandrel_support.hpp"
#include "engine/ecs/ecs.hpp"
#include "material_scene.hpp"
#include "zandrel_client/arena/arena.hpp"
#include "zandrel_client/ground/ground_material.hpp"
#include "zandrel_client/jump_hud/jump_hud.hpp"
#include "zandrel_client/paper/paper.hpp"
#include "zandrel_client/portal_hud/ghost_hud.hpp"
#include "zandrel_client/portal_hud/suction.hpp"

namespace {

using namespace zandrel_client;
using hud_test::EditableMap;
using material_gl_test::Pixel;
using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;
using zandrel_world_data::subworld::GridMover;
using zandrel_world_data::subworld::TileCoord;

// The paper-coloured clear, so that black cover and grey veil both stand out from it.
const engine::Colour kClear = engine::Colour::srgb(0.93f, 0.92f, 0.88f);
// The clear as bytes: 0.93 × 255 = 237.15, 0.92 × 255 = 234.6 and 0.88 × 255 = 224.4 round to 237,
// 235 and 224. Change it together with kClear, or the checks for bare background go wrong.
const Pixel kClearPixel{237, 235, 224, 255};

// Each test sets up its state, calls look, then frames, then picture, and samples the result with
// at and count. These convert through the rectangle of the latest look, so read a picture before
// framing another place.
struct HudPicture : material_gl_test::MaterialScene {
    glm::vec2 centre{0.0f};
    glm::vec2 size{1.0f};
    // The character whose PortalState or JumpState a test inserts to bring up a HUD.
    engine::Entity me;

    // The base goes first because it makes the app, the world and the camera that the rest uses.
    void SetUp() override {
        MaterialScene::SetUp();
        app.insert_resource(engine::ClearColour{kClear});
        // Tile (500, 500), where the character stands, lies in room (21, 38) of 23 × 13 tiles: 500
        // / 23 and 500 / 13 in whole numbers.
        app.insert_resource(subzandrel::ActiveView{
            subzandrel::RoomCoord{21, 38}, {1, 1}, zandrel_world_data::subworld::SubworldId{1}});
        app.insert_resource(zandrel_subzandrel::jump::JumpRules::from_ticks_per_second(60));
        app.init_resource<zandrel_subzandrel::jump::OccupiedTiles>();
        // Tile (500, 500) has its centre at world (600.5, 600.5): the tests add 100 for the map's
        // origin and 0.5 for the middle of the tile.
        me =
            world().spawn_with(presentation::RenderedCharacter{}, zandrel_world_data::input::MovementIntent{},
                               GridMover{{500, 500}, std::nullopt, 0, 0});
    }
    // Frames the world rectangle of that centre and size for the camera on that layer.
    void look(glm::vec2 c, glm::vec2 s, unsigned layer) {
        // Kept for at and count, which must use the same rectangle as the camera.
        centre = c;
        size = s;
        engine::OrthoProjection p;
        p.extent = engine::ViewExtent::Size(s.x, s.y);
        world().insert(camera, p);
        world().insert(camera, engine::Transform::from_xyz(c.x, c.y, 0.0f));
        world().insert(camera, engine::LayerMask::of({layer}));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Hides the base's picture(), hence the qualified call inside. A failed save is reported but
    // does not stop the test, so the pixel checks still run.
    engine::CapturedImage picture(const std::string& name) {
        engine::CapturedImage shot = MaterialScene::picture();
        const std::string path = ::testing::TempDir() + "hud_" + name + ".png";
        EXPECT_TRUE(engine::save_png(shot, path).has_value());
        std::printf("saved %s\n", path.c_str());
        return shot;
    }
    // Scales the offset from the view's centre to pixels and flips y, since image rows run
    // downward. In a 16 × 10 view, a point 1 right of the centre falls at W / 2 + W / 16. The
    // point must lie inside the view, because a negative coordinate has no valid unsigned value.
    Pixel at(const engine::CapturedImage& image, glm::vec2 world_point) const {
        const float x = (world_point.x - centre.x) / size.x * W + W / 2.0f;
        const float y = H / 2.0f - (world_point.y - centre.y) / size.y * H;
        return px(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    }
    // Pixels within `radius` metres of a point for which the test holds.
    template <class F>
    int count(const engine::CapturedImage& image, glm::vec2 point, float radius, F&& test) const {
        // Samples a square of side 2 × radius, corners included, at steps of one pixel's width.
        // Rounding may read a pixel twice or skip one, so treat the result as approximate.
        int n = 0;
        const float step = size.x / W;
        for (float dy = -radius; dy <= radius; dy += step)
            for (float dx = -radius; dx <= radius; dx += step)
                if (test(at(image, point + glm::vec2{dx, dy}))) ++n;
        return n;
    }
    static bool is_clear(const Pixel& p) { return material_gl_test::near_pixel(p, kClearPixel, 6); }
};

// The character charges a blink long enough for 5 tiles. The samples then check its own tile, a
// tile in reach, a water tile, a tile too far and the target's frame.
TEST_F(HudPicture, BlinkDiamondAroundTheCharacterWithItsIndicator) {
    EditableMap map;
    map.clear({490, 490}, {510, 510});
    // The tile just east of the character, well within the diamond, so that its being water is
    // what leaves it bare.
    map.water({501, 500});
    app.add_systems(engine::Update, engine::system<jump_hud::sync_jump_hud>());
    const auto& rules = *world().resource<zandrel_subzandrel::jump::JumpRules>();
    zandrel_world_data::jump::JumpState state;
    state.class_ = zandrel_world_data::jump::AbilityClass::Magic;
    // The charge time is taken from the rules, so the reach stays 5 tiles if the timings change.
    // The indicator is expected on tile (502, 501), whose centre is (602.5, 601.5).
    state.phase = zandrel_world_data::jump::JumpPhase::Charging{
        rules.ticks_to_reach(state.class_, zandrel_world_data::jump::JumpKind::Tiles, 5),
        {502, 501},
        0,
        zandrel_world_data::jump::JumpKind::Tiles};
    world().insert(me, state);
    look({600.5f, 600.5f}, {16.0f, 10.0f}, 1);
    frames(3);
    const auto image = picture("blink");

    const Pixel own = at(image, {600.5f, 600.5f});
    EXPECT_GT(own[2], own[0] + 60) << "own tile in strong blue";
    // Two tiles west. The clear has less blue than red (224 against 237), so blue leading by 10
    // cannot come from bare background.
    const Pixel reach = at(image, {598.5f, 600.5f});
    EXPECT_GT(reach[2], reach[0] + 10) << "reach in pale blue";
    EXPECT_FALSE(is_clear(reach));
    EXPECT_TRUE(is_clear(at(image, {601.5f, 600.5f}))) << "water is not highlighted";
    // Six tiles east, one beyond the reach of 5.
    EXPECT_TRUE(is_clear(at(image, {606.5f, 600.5f}))) << "outside the diamond";
    // The tile's left edge is at x = 602.0, so this point is 0.035 inside it, on the thin frame at
    // half height.
    EXPECT_TRUE(material_gl_test::near_pixel(at(image, {602.5f - 0.465f, 601.5f}), {20, 51, 179, 255}, 8))
        << "the indicator's frame in the blink colour";
}

TEST_F(HudPicture, PlacementHudWithSpinningPortals) {
    EditableMap map;
    map.clear({490, 490}, {510, 510});
    // Chained so that a portal gets its visuals before the animation runs in the same frame.
    app.add_systems(engine::Update, engine::chain(engine::system<portal_hud::render_new_portals>(),
                                                  engine::system<portal_hud::animate_portals>(),
                                                  engine::system<portal_hud::sync_portal_hud>()));
    world().insert(me, PortalState{PortalPhase::Placing{{502, 500}, 0}});
    // The tile and the world position must agree: tile 497 gives 497 + 100.5 = 597.5.
    world().spawn_with(zandrel_world_data::portal::Portal{{497, 500}, true, false, 1, {230, 30, 30}},
                       zandrel_world_data::movement::WorldPosition{597.5f, 600.5f});
    world().spawn_with(zandrel_world_data::portal::Portal{{497, 502}, true, true, 2, {30, 200, 40}},
                       zandrel_world_data::movement::WorldPosition{597.5f, 602.5f});
    look({600.0f, 601.0f}, {12.0f, 7.5f}, 1);
    frames(10);
    const auto image = picture("portals");

    // The thresholds leave room for shading and edge blending around the portal colours (230, 30,
    // 30) and (30, 200, 40), while the pale clear fails each test.
    const auto red = [](const Pixel& p) { return p[0] > 180 && p[1] < 80 && p[2] < 80; };
    const auto green = [](const Pixel& p) { return p[1] > 150 && p[0] < 80 && p[2] < 80; };
    const auto teal = [](const Pixel& p) { return p[0] < 40 && p[1] > 100 && p[2] > 120; };
    EXPECT_GT(count(image, {597.5f, 600.5f}, 0.5f, red), 200);
    EXPECT_GT(count(image, {597.5f, 602.5f}, 0.5f, green), 200);
    EXPECT_GT(count(image, {602.5f, 600.5f}, 0.5f, teal), 200) << "the target spiral, placement allowed";
    // Three tiles east and one north of the character; the next sample is five east and one north.
    EXPECT_FALSE(is_clear(at(image, {603.5f, 601.5f}))) << "a tile in reach is highlighted";
    EXPECT_TRUE(is_clear(at(image, {605.5f, 601.5f}))) << "out of reach";
}

TEST_F(HudPicture, GhostHudWithCoverOverRoomsOutOfReach) {
    app.add_systems(engine::Update, engine::chain(engine::system<portal_hud::sync_ghost_hud>(),
                                                  engine::system<portal_hud::waver_ghost_veil>()));
    const TileCoord room{27, 27};
    // The exit is the room's middle tile: 27 × 23 + 11 = 632 across and 27 × 13 + 6 = 357 up.
    world().insert(me, PortalState{PortalPhase::ExitPlacing{{10, 10}, room, {27 * 23 + 11, 27 * 13 + 6}, 0}});
    const glm::vec2 c = jump_hud::room_centre(room.x, room.y);
    // Three rooms by three measure 69 × 39, so this view leaves a margin of 1.5 on each side.
    look(c, {72.0f, 42.0f}, 1);
    frames(3);
    const auto image = picture("ghost");

    EXPECT_TRUE(material_gl_test::near_pixel(at(image, jump_hud::room_centre(28, 28)), {0, 0, 0, 255}, 4))
        << "out of reach";
    EXPECT_TRUE(material_gl_test::near_pixel(at(image, jump_hud::room_centre(28, 27) + glm::vec2{3.0f, 2.0f}),
                                             {0, 0, 0, 255}, 4));
    const Pixel veiled = at(image, jump_hud::room_centre(26, 26) + glm::vec2{3.0f, 2.0f});
    EXPECT_FALSE(is_clear(veiled));
    // Cover has red near 0 and the clear has 237, so a value between 100 and 220 can be neither.
    EXPECT_GT(veiled[0], 100) << "grey veil, not cover";
    EXPECT_LT(veiled[0], 220);
    // The veil ends 34.5 from the centre and the view at 36, so 35.5 falls in the bare margin.
    EXPECT_TRUE(is_clear(at(image, c + glm::vec2{35.5f, 0.0f}))) << "beyond the veil";
    const auto teal = [](const Pixel& p) { return p[0] < 40 && p[1] > 100 && p[2] > 120; };
    // A room is 13 high, so 6.5 above its centre is the middle of its top edge.
    EXPECT_GT(count(image, c + glm::vec2{0.0f, 6.5f}, 0.3f, teal), 10)
        << "the heavy frame on the looked-at room";
}

TEST_F(HudPicture, SuctionParticlesSpiralIntoThePortal) {
    // Emission comes before movement, so new particles can move in the frame that makes them.
    app.add_systems(engine::Update, engine::chain(engine::system<portal_hud::render_new_portals>(),
                                                  engine::system<portal_hud::emit_suction_particles>(),
                                                  engine::system<portal_hud::move_suction_particles>()));
    world().spawn_with(zandrel_world_data::portal::Portal{{500, 500}, true, false, 1, {200, 40, 200}},
                       zandrel_world_data::movement::WorldPosition{600.5f, 600.5f});
    world().insert(me, PortalState{PortalPhase::Sucking{{500, 500}, 100, 240}});
    world().spawn_with(presentation::RenderedCharacter{},
                       PortalState{PortalPhase::Sucking{{500, 500}, 90, 240}});
    look({600.5f, 600.5f}, {9.0f, 5.625f}, 1);
    // Thirty frames give the particles time to gather and spread along their paths.
    frames(30);
    const auto image = picture("suction");

    const auto cyan = [](const Pixel& p) { return p[0] < 180 && p[1] > 200 && p[2] > 200; };
    // The view is 5.625 high, so a radius of 2.8 stays just inside its half height of 2.8125. A
    // larger one would sample outside the picture.
    EXPECT_GT(count(image, {600.5f, 600.5f}, 2.8f, cyan), 300);
    const auto magenta = [](const Pixel& p) { return p[0] > 150 && p[1] < 90 && p[2] > 150; };
    EXPECT_GT(count(image, {600.5f, 600.5f}, 0.5f, magenta), 50) << "the portal under them";
}

TEST_F(HudPicture, ArenaSlotZeroWithTrees) {
    app.add_plugins(ground::GroundPlugin{});
    app.add_plugins(paper::PaperPlugin{});
    app.insert_resource(subzandrel_test::embedded_library());
    app.init_resource<zandrel_subworld04::Arenas>();
    app.add_systems(engine::Update, engine::system<arena::sync_arenas>());
    world().spawn_with(zandrel_world_data::subworld::ArenaInstance{0, 12, 40});
    // Slot 0 is centred on (-260, 0). The arena is framed on layer 0, where the HUD tests use
    // layer 1.
    look({-260.0f, 0.0f}, {96.0f, 60.0f}, 0);
    frames(3);
    const auto image = picture("arena");

    const auto& map = *world().resource<zandrel_subworld04::Arenas>()->get(0);
    // Half a metre inside the view's west edge, which is 48 from the centre.
    EXPECT_TRUE(is_clear(at(image, {-260.0f - 47.5f, 0.0f}))) << "west of the arena";
    EXPECT_TRUE(is_clear(at(image, {-260.0f, 28.5f}))) << "north of the arena";
    // Nine samples, from x = -300 to -220 in steps of 10, each of which must show ground.
    int ground = 0;
    for (float x = -300.0f; x <= -220.0f; x += 10.0f)
        if (!is_clear(at(image, {x, -20.0f}))) ++ground;
    EXPECT_EQ(ground, 9) << "the ground covers the arena";
    // Tells a map without trees apart from trees that were not drawn.
    ASSERT_FALSE(map.trees.empty());
    // A tree's paper fill greys the green ground under it: red and blue rise toward green.
    const auto paper = [](const Pixel& p) { return p[0] > 95 && p[2] > 95; };
    int trees_seen = 0;
    for (const auto& tree : map.trees)
        if (count(image, tree.position, 1.0f, paper) > 5) ++trees_seen;
    // More than half is enough, as a tree may show too little plain fill to be counted.
    EXPECT_GT(trees_seen, static_cast<int>(map.trees.size()) / 2);
    EXPECT_EQ(count(image, {-260.0f, 0.0f}, 3.0f, paper), 0) << "no tree in the open middle";
}

}  // namespace

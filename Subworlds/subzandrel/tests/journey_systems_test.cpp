// Jumps, blinks, portal journeys and the view drive through the registered systems: the messages they
// write, how they see each other's tiles, and what the view shows.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "overworld_app.hpp"
#include "table_fixture.hpp"
#include "zandrel_subzandrel/portal_rules.hpp"

namespace {

namespace jump = zandrel_subzandrel::jump;
namespace portal = zandrel_subzandrel::portal;
namespace world_map = zandrel_subzandrel::world_map;
namespace wd = zandrel_world_data;
using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::testing::OverworldApp;
using zandrel_subzandrel::testing::room_centre;
using JumpPhase = wd::jump::JumpPhase;
using PortalPhase = wd::portal::PortalPhase;

void expect_on_centre(OverworldApp& ow, engine::Entity e, TileCoord tile) {
    const glm::vec2 centre = world_map::tile_center(tile);
    const auto& position = ow.get<wd::movement::WorldPosition>(e);
    EXPECT_NEAR(position.x, centre.x, 1e-3f);
    EXPECT_NEAR(position.y, centre.y, 1e-3f);
}

// Charges with the jump button held and the stick pushed right for `ticks` ticks, starting at rest.
void charge_right(OverworldApp& ow, engine::Entity e, int ticks) {
    ow.hold<wd::input::JumpIntent>(e, true);
    ow.push(e, 1.0f, 0.0f);
    ow.tick(ticks);
    ow.push(e, 0.0f, 0.0f);
}

TEST(JumpSystem, TwoTileJumpFliesTwelveTicksAndReportsItsLanding) {
    OverworldApp ow;
    const TileCoord start = room_centre(50, 50);
    const auto jumper = ow.spawn_character(start);
    ow.world().insert(jumper, wd::jump::CanJump{});
    // The press starts the charge on tick 1; 60 charge ticks later the reach is 2 and the stick, held all
    // along, has moved the target twice.
    charge_right(ow, jumper, 61);
    const auto* charging = std::get_if<JumpPhase::Charging>(&ow.get<wd::jump::JumpState>(jumper).phase);
    ASSERT_NE(charging, nullptr);
    EXPECT_EQ(charging->target, (TileCoord{start.x + 2, start.y}));

    ow.hold<wd::input::DeathConfirmIntent>(jumper, true);
    ow.tick();  // the confirming tick
    const auto* flying = std::get_if<JumpPhase::Flying>(&ow.get<wd::jump::JumpState>(jumper).phase);
    ASSERT_NE(flying, nullptr);
    EXPECT_EQ(flying->total, 12);
    ow.tick(12);
    EXPECT_TRUE(ow.take<jump::JumpLanded>().empty());
    expect_on_centre(ow, jumper, {start.x + 2, start.y});
    ow.tick();  // the landing tick
    EXPECT_EQ(ow.take<jump::JumpLanded>(), (std::vector{jump::JumpLanded{jumper, {start.x + 2, start.y}}}));
    EXPECT_EQ(ow.get<wd::subworld::GridMover>(jumper).tile, (TileCoord{start.x + 2, start.y}));
    EXPECT_TRUE(std::holds_alternative<JumpPhase::Idle>(ow.get<wd::jump::JumpState>(jumper).phase));
}

TEST(JumpSystem, BlinkOntoAnotherCharacterIsRefusedUntilTheTileIsFree) {
    OverworldApp ow;
    const TileCoord start = room_centre(50, 50);
    const TileCoord next{start.x + 1, start.y};
    const auto blinker = ow.spawn_character(start);
    ow.world().insert(blinker, wd::jump::CanBlink{});
    const auto stander = ow.spawn_character(next);
    // A blink reaches 1 tile after 9 charge ticks.
    charge_right(ow, blinker, 12);
    ow.hold<wd::input::DeathConfirmIntent>(blinker, true);
    ow.tick();
    EXPECT_TRUE(std::holds_alternative<JumpPhase::Charging>(ow.get<wd::jump::JumpState>(blinker).phase));

    // The other character walks away; once its tiles are free, the next confirm blinks.
    ow.hold<wd::input::DeathConfirmIntent>(blinker, false);
    ow.push(stander, 0.0f, -1.0f);
    ow.tick(15);
    ow.push(stander, 0.0f, 0.0f);
    ow.tick();
    ow.hold<wd::input::DeathConfirmIntent>(blinker, true);
    ow.tick();
    const auto* flying = std::get_if<JumpPhase::Flying>(&ow.get<wd::jump::JumpState>(blinker).phase);
    ASSERT_NE(flying, nullptr);
    EXPECT_EQ(flying->to, next);
}

// Presses a button for one tick and lets go of it for the next, so the following press is a fresh one.
template <class Intent>
void tap(OverworldApp& ow, engine::Entity e) {
    ow.hold<Intent>(e, true);
    ow.tick();
    ow.hold<Intent>(e, false);
    ow.tick();
}

TEST(PortalSystem, FullPassageAtSixtyTicksPerSecond) {
    OverworldApp ow;
    const TileCoord start = room_centre(50, 50);
    const TileCoord portal_tile{start.x, start.y + 1};
    const auto traveller = ow.spawn_character(start);
    ow.world().insert(traveller, wd::portal::CanPortal{});

    tap<wd::input::PortalIntent>(ow, traveller);  // Placing, aimed at the own tile
    ow.push(traveller, 0.0f, 1.0f);
    ow.tick();
    ow.push(traveller, 0.0f, 0.0f);
    ow.hold<wd::input::DeathConfirmIntent>(traveller, true);
    ow.tick();
    ow.hold<wd::input::DeathConfirmIntent>(traveller, false);
    EXPECT_EQ(ow.take<portal::PortalPlaced>(), (std::vector{portal::PortalPlaced{traveller, portal_tile}}));
    ASSERT_EQ(portal::suction_ticks(*ow.world().resource<jump::JumpRules>()), 240);

    ow.tick(239);
    EXPECT_TRUE(
        std::holds_alternative<PortalPhase::Sucking>(ow.get<wd::portal::PortalState>(traveller).phase));
    ow.tick();  // the 240th suction tick lands on the portal's centre
    expect_on_centre(ow, traveller, portal_tile);
    EXPECT_TRUE(
        std::holds_alternative<PortalPhase::Sucking>(ow.get<wd::portal::PortalState>(traveller).phase));
    ow.tick();
    EXPECT_TRUE(std::holds_alternative<PortalPhase::Ghost>(ow.get<wd::portal::PortalState>(traveller).phase));
    EXPECT_EQ(ow.get<wd::subworld::GridMover>(traveller).tile, portal_tile);

    // Look one room east and aim the exit at its start tile, which somebody stands on: refused.
    ow.push(traveller, 1.0f, 0.0f);
    ow.tick();
    ow.push(traveller, 0.0f, 0.0f);
    EXPECT_EQ(std::get<PortalPhase::Ghost>(ow.get<wd::portal::PortalState>(traveller).phase).room,
              (TileCoord{51, 50}));
    const TileCoord exit = portal::exit_start_tile({51, 50});
    const auto blocker = ow.spawn_character(exit);
    tap<wd::input::DeathConfirmIntent>(ow, traveller);
    tap<wd::input::DeathConfirmIntent>(ow, traveller);
    const auto* aiming =
        std::get_if<PortalPhase::ExitPlacing>(&ow.get<wd::portal::PortalState>(traveller).phase);
    ASSERT_NE(aiming, nullptr);
    EXPECT_EQ(aiming->target, exit);
    EXPECT_TRUE(ow.take<portal::PortalExitPlaced>().empty());

    // The blocker leaves the room's tiles for good; the exit then teleports and locks.
    ow.world().get_mut<wd::subworld::SubworldId>(blocker)->value = 4;
    tap<wd::input::DeathConfirmIntent>(ow, traveller);
    EXPECT_EQ(ow.take<portal::PortalExitPlaced>(), (std::vector{portal::PortalExitPlaced{traveller, exit}}));
    expect_on_centre(ow, traveller, exit);
    const auto& state = ow.get<wd::portal::PortalState>(traveller);
    EXPECT_TRUE(std::holds_alternative<PortalPhase::Idle>(state.phase));
    EXPECT_TRUE(state.locked);
    tap<wd::input::PortalIntent>(ow, traveller);
    EXPECT_TRUE(std::holds_alternative<PortalPhase::Idle>(ow.get<wd::portal::PortalState>(traveller).phase));
}

TEST(ViewSystem, FollowsJumpAndPortalStateAndWritesOnlyChanges) {
    OverworldApp ow(false);
    const auto spawn_viewer = [&](TileCoord tile) {
        const auto e = ow.spawn_character(tile);
        ow.world().insert(e, wd::jump::CameraRadius{});
        ow.world().insert(e, wd::jump::CameraFollow::Room);
        ow.world().insert(e, wd::jump::VisionRadius{});
        ow.world().insert(e, wd::jump::CanJump{});
        ow.world().insert(e, wd::jump::CanFly{});
        return e;
    };
    const auto resting = spawn_viewer(room_centre(10, 10));
    const auto ghost = spawn_viewer(room_centre(20, 20));
    ow.world().get_mut<wd::portal::PortalState>(ghost)->phase = PortalPhase::Ghost{{20, 20}, {20, 20}, 0};
    const auto jumper = spawn_viewer(room_centre(30, 30));
    const auto flyer = spawn_viewer(room_centre(40, 40));
    // Charges one tick short of their full reach; advance_jump adds the tick before the view is driven.
    wd::jump::JumpState charging_jump;
    charging_jump.phase = JumpPhase::Charging{629, room_centre(30, 30), 0, wd::jump::JumpKind::Tiles};
    charging_jump.jump_held = true;
    *ow.world().get_mut<wd::jump::JumpState>(jumper) = charging_jump;
    ow.hold<wd::input::JumpIntent>(jumper, true);
    wd::jump::JumpState charging_fly;
    charging_fly.phase = JumpPhase::Charging{359, {40, 40}, 0, wd::jump::JumpKind::Rooms};
    charging_fly.fly_held = true;
    *ow.world().get_mut<wd::jump::JumpState>(flyer) = charging_fly;
    ow.hold<wd::input::FlyIntent>(flyer, true);
    ow.tick();

    struct Case {
        engine::Entity entity;
        wd::jump::CameraRadius camera;
        wd::jump::CameraFollow follow;
        wd::jump::VisionRadius vision;
    };
    const Case cases[] = {
        {resting, {11, 6}, wd::jump::CameraFollow::Entity, {1, 1}},
        {ghost, {34, 19}, wd::jump::CameraFollow::Room, {2, 2}},
        {jumper, {41, 22}, wd::jump::CameraFollow::Entity, {3, 3}},
        {flyer, {263, 143}, wd::jump::CameraFollow::Entity, {5, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ow.get<wd::jump::CameraRadius>(c.entity), c.camera) << c.entity.index;
        EXPECT_EQ(ow.get<wd::jump::CameraFollow>(c.entity), c.follow) << c.entity.index;
        EXPECT_EQ(ow.get<wd::jump::VisionRadius>(c.entity), c.vision) << c.entity.index;
    }

    const auto marks = [&](engine::Entity e) {
        return std::vector{ow.world().get_mut<wd::jump::CameraRadius>(e).last_changed(),
                           ow.world().get_mut<wd::jump::CameraFollow>(e).last_changed(),
                           ow.world().get_mut<wd::jump::VisionRadius>(e).last_changed()};
    };
    const auto before = marks(resting);
    ow.tick(2);
    EXPECT_EQ(marks(resting), before) << "unchanged values are not written again";
}

}  // namespace

// The Overworld step as registered: its order inside the simulation's tick in both forms, and the tile
// step, contact, occupancy and intent systems running over real entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "overworld_app.hpp"
#include "table_fixture.hpp"
#include "zandrel_simulation/schedule.hpp"

namespace {

namespace jump = zandrel_subzandrel::jump;
namespace movement = zandrel_subzandrel::movement;
namespace portal = zandrel_subzandrel::portal;
namespace world_map = zandrel_subzandrel::world_map;
using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::TileSet;
using zandrel_subzandrel::testing::OverworldApp;
using zandrel_subzandrel::testing::room_centre;
namespace wd = zandrel_world_data;

// The stretch of the full tick from update_exertion to integrate_movement, with the simulation and the
// Overworld registered as the client and the server do.
std::vector<std::string> tick_between_exertion_and_integration(bool predicting) {
    engine::App app;
    zandrel_simulation::add_simulation_step(app, predicting);
    movement::add_subzandrel_step(app, predicting);
    // No tick runs here: the helper compares system names alone, so it needs no entities.
    auto order = app.system_order(engine::FixedUpdate);
    EXPECT_TRUE(order) << order.error();
    // EXPECT_TRUE records a failure but does not leave the function, so this return keeps the code
    // below from reading an order that is not there. The empty list then fails the caller's
    // comparison too.
    if (!order) return {};
    const auto first = std::find(order->begin(), order->end(), "update_exertion");
    const auto last = std::find(order->begin(), order->end(), "integrate_movement");
    // A missing update_exertion leaves first at the end, which fails here. A missing
    // integrate_movement passes, because last is then the end, but it shows up in the caller's
    // exact comparison.
    EXPECT_TRUE(first < last);
    // A range leaves out its end, so last moves on by one to take in integrate_movement itself.
    // The end iterator must not be advanced, hence the condition.
    std::vector<std::string> stretch(first, last == order->end() ? last : last + 1);
    // drive_view may run anywhere after advance_jump: check that apart.
    const auto view = std::find(order->begin(), order->end(), "drive_view");
    const auto jump = std::find(order->begin(), order->end(), "advance_jump");
    EXPECT_EQ(view != order->end(), !predicting) << "drive_view belongs to the authoritative form only";
    if (view != order->end()) {
        // Both iterators point into the same vector, so comparing them compares positions in the
        // tick. If advance_jump were missing, its iterator would be the end and the check would
        // fail.
        EXPECT_LT(jump, view);
    }
    // With its place not fixed, drive_view has to go before the callers compare the whole list
    // name by name.
    std::erase(stretch, "drive_view");
    return stretch;
}

TEST(OverworldStep, RunsBetweenExertionAndCollisionInBothForms) {
    using Names = std::vector<std::string>;
    // In the predicting form the tile steps are followed directly by block_colliding_movement;
    // neither separation system is expected in this stretch.
    EXPECT_EQ(tick_between_exertion_and_integration(true),
              (Names{"update_exertion", "update_occupied_tiles", "advance_jump", "advance_portal",
                     "detect_tile_contacts", "advance_tile_steps", "block_colliding_movement",
                     "integrate_movement"}));
    // The authoritative form puts the two separation systems between the tile steps and
    // block_colliding_movement. The systems shared with the predicting form keep the same relative
    // order.
    EXPECT_EQ(tick_between_exertion_and_integration(false),
              (Names{"update_exertion", "update_occupied_tiles", "advance_jump", "advance_portal",
                     "detect_tile_contacts", "advance_tile_steps", "separate_overlapping_characters",
                     "separate_characters_from_world", "block_colliding_movement", "integrate_movement"}));
}

TEST(OverworldStep, RegistersMessagesAndKeepsExistingResources) {
    engine::App app;
    // Inserted before the step is registered, so that a registration which overwrote the resource
    // with an empty set would be noticed.
    app.insert_resource(jump::OccupiedTiles{{{1, 2}}});
    movement::add_subzandrel_step(app, true);
    // The second registration checks that repeating it neither fails nor resets the tiles put in
    // above.
    movement::add_subzandrel_step(app, true);
    EXPECT_EQ(app.world().resource<jump::OccupiedTiles>()->tiles, (TileSet{{1, 2}}));
    // Nobody inserted ReservedTiles in this test, so its presence shows that registration supplies
    // the resource when it is missing.
    EXPECT_TRUE(app.world().has_resource<jump::ReservedTiles>());
    EXPECT_NE(app.world().messages<movement::TileCollision>(), nullptr);
    EXPECT_NE(app.world().messages<movement::AnkhContact>(), nullptr);
    EXPECT_NE(app.world().messages<jump::JumpLanded>(), nullptr);
    EXPECT_NE(app.world().messages<portal::PortalPlaced>(), nullptr);
    EXPECT_NE(app.world().messages<portal::PortalExitPlaced>(), nullptr);
}

TEST(OverworldStep, WalkerStepsTileByTileAndIdleCharactersStayUnmarked) {
    OverworldApp ow;
    const TileCoord start = room_centre(50, 50);
    const auto walker = ow.spawn_character(start);
    const auto idle = ow.spawn_character(room_centre(10, 10));
    ow.push(walker, 1.0f, 0.0f);
    ow.tick();
    // The marks are taken after one full tick, so writes from spawning and the first tick do not
    // count. Reading last_changed through get_mut must not itself count as a change, or the
    // comparison at the end would fail.
    const engine::Tick idle_mark = ow.world().get_mut<wd::movement::MovementVelocity>(idle).last_changed();
    const engine::Tick idle_mover_mark = ow.world().get_mut<wd::subworld::GridMover>(idle).last_changed();
    // 14 ticks per step without a speed: the step begun on tick 1 ends on tick 14, on the next centre.
    ow.tick(13);
    const auto& mover = ow.get<wd::subworld::GridMover>(walker);
    EXPECT_EQ(mover.tile, (TileCoord{start.x + 1, start.y}));
    // The push is still held, yet there is no target: the tick that ends a step does not begin the
    // next one.
    EXPECT_FALSE(mover.target);
    const glm::vec2 centre = world_map::tile_center(mover.tile);
    EXPECT_NEAR(ow.get<wd::movement::WorldPosition>(walker).x, centre.x, 1e-3f);
    // Thirteen more ticks have passed since the mark was taken. Writing the same zero velocity
    // again on each tick would move the mark, so an idle character must not be written to at all.
    EXPECT_EQ(ow.world().get_mut<wd::movement::MovementVelocity>(idle).last_changed(), idle_mark);
    EXPECT_EQ(ow.world().get_mut<wd::subworld::GridMover>(idle).last_changed(), idle_mover_mark);
}

TEST(OverworldStep, ContactsNameTheEntitiesInvolved) {
    OverworldApp ow;
    const TileCoord a_tile = room_centre(50, 50);
    const auto a = ow.spawn_character(a_tile);
    const auto b = ow.spawn_character({a_tile.x + 1, a_tile.y});
    const TileCoord c_tile = room_centre(40, 40);
    const auto c = ow.spawn_character(c_tile);
    const glm::vec2 ankh_at = world_map::tile_center({c_tile.x + 1, c_tile.y});
    // The Ankh lies on the tile east of c and in subworld 1, where the tile steps run. Its number
    // 7 is what the contact message has to carry.
    ow.world().spawn_with(wd::subworld::Ankh{7}, wd::subworld::SubworldId{1},
                          wd::movement::WorldPosition{ankh_at.x, ankh_at.y});
    ow.push(a, 1.0f, 0.0f);
    ow.push(b, -1.0f, 0.0f);
    // The larger x component decides the direction, so this slanted push still aims at the Ankh's
    // tile to the east.
    ow.push(c, 1.0f, 0.2f);
    ow.tick();
    // Both push into each other, but one message covers the pair: a comes first, and the tile is
    // the one a wants to enter, which is b's.
    EXPECT_EQ(ow.take<movement::TileCollision>(),
              (std::vector{movement::TileCollision{a, b, {a_tile.x + 1, a_tile.y}}}));
    EXPECT_EQ(ow.take<movement::AnkhContact>(), (std::vector{movement::AnkhContact{c, 7}}));
    // A contact does not stop a step; steps under way report nothing more.
    EXPECT_TRUE(ow.get<wd::subworld::GridMover>(a).target);
    EXPECT_TRUE(ow.get<wd::subworld::GridMover>(b).target);
    // Both characters are now in mid-step with their pushes still held. Contacts belong to steps
    // about to begin, so this tick must add none.
    ow.tick();
    EXPECT_TRUE(ow.take<movement::TileCollision>().empty());
    EXPECT_TRUE(ow.take<movement::AnkhContact>().empty());
}

TEST(OverworldStep, TileSetsFollowTheCharactersAndChangeOnlyWhenTheyDiffer) {
    OverworldApp ow;
    const TileCoord a_tile = room_centre(50, 50);
    const TileCoord landing = room_centre(60, 60);
    ow.spawn_character(a_tile);
    ow.spawn_character(a_tile);  // two on one tile: one entry
    const auto stepper = ow.spawn_character(room_centre(30, 30));
    const auto blinker = ow.spawn_character(room_centre(20, 20));
    wd::jump::JumpState flying;
    // The flight has to outlast the 25 ticks this test runs. A landing in between would change the
    // reserved set and spoil the comparison of marks below.
    flying.phase = wd::jump::JumpPhase::Flying{room_centre(20, 20), landing, 50, 50};
    // The class decides whether a flight reserves its landing tile: a Magic flight does, a Phy
    // flight does not.
    flying.class_ = wd::jump::AbilityClass::Magic;
    *ow.world().get_mut<wd::jump::JumpState>(blinker) = flying;
    const auto dead = ow.spawn_character(room_centre(70, 70));
    // The dead character, the ghost and the character in subworld 4 each get a room of their own,
    // so a tile wrongly held by one of them would appear as an extra entry.
    ow.world().insert(dead, wd::life::CharacterLifeState::Dead);
    const auto ghost = ow.spawn_character(room_centre(80, 80));
    ow.world().get_mut<wd::portal::PortalState>(ghost)->phase =
        wd::portal::PortalPhase::Ghost{{80, 80}, {80, 80}, 0};
    const auto arena = ow.spawn_character(room_centre(90, 90));
    ow.world().get_mut<wd::subworld::SubworldId>(arena)->value = 4;
    ow.push(stepper, 0.0f, 1.0f);

    ow.tick();  // the step begins after the sets are built
    ow.tick();
    const TileCoord s = room_centre(30, 30);
    // In mid-step the stepper holds both the tile it leaves and the one it enters. The blinker's
    // starting tile is absent because a character in flight occupies nothing.
    EXPECT_EQ(ow.world().resource<jump::OccupiedTiles>()->tiles, (TileSet{a_tile, s, {s.x, s.y + 1}}));
    EXPECT_EQ(ow.world().resource<jump::ReservedTiles>()->tiles, (TileSet{landing}));

    // Without a push no second step follows. The running step still finishes on tick 14, well
    // before the marks are taken after tick 22, so the sets have settled by then.
    ow.push(stepper, 0.0f, 0.0f);
    ow.tick(20);  // the step has ended; the blinker is still in the air
    const auto occupied_mark = ow.world().resource_mut<jump::OccupiedTiles>().last_changed();
    const auto reserved_mark = ow.world().resource_mut<jump::ReservedTiles>().last_changed();
    ow.tick(3);
    // Equal marks show that a tick which arrives at the same tiles leaves the resource unwritten,
    // so code watching for changes is not woken for nothing.
    EXPECT_EQ(ow.world().resource_mut<jump::OccupiedTiles>().last_changed(), occupied_mark);
    EXPECT_EQ(ow.world().resource_mut<jump::ReservedTiles>().last_changed(), reserved_mark);
}

TEST(OverworldStep, ReservedLandingTileBlocksAStepWithoutContact) {
    OverworldApp ow;
    const TileCoord landing = room_centre(50, 50);
    const auto blinker = ow.spawn_character(room_centre(52, 50));
    wd::jump::JumpState flying;
    // The landing tile must stay reserved for all six ticks below, so the flight has to be longer
    // than that.
    flying.phase = wd::jump::JumpPhase::Flying{room_centre(52, 50), landing, 30, 30};
    flying.class_ = wd::jump::AbilityClass::Magic;
    *ow.world().get_mut<wd::jump::JumpState>(blinker) = flying;
    const auto walker = ow.spawn_character({landing.x - 1, landing.y});
    ow.tick();
    ow.push(walker, 1.0f, 0.0f);
    // The push is held for five ticks, so the step is refused on each of them and not just on the
    // first.
    ow.tick(5);
    EXPECT_FALSE(ow.get<wd::subworld::GridMover>(walker).target);
    EXPECT_EQ(ow.get<wd::movement::MovementVelocity>(walker), (wd::movement::MovementVelocity{0.0f, 0.0f}));
    // Nobody stands on the landing tile and the step never begins, so there is no one to report a
    // collision with.
    EXPECT_TRUE(ow.take<movement::TileCollision>().empty());
}

TEST(OverworldStep, GridIntentsClearOnlyOnTheOverworld) {
    engine::App app;
    // The system is registered alone, so a cleared intent can come from nothing else in the tick.
    app.add_systems(engine::FixedUpdate, engine::system<movement::clear_grid_intents>());
    // Every intent starts out pressed, so one that reads false afterwards must have been cleared
    // by the system.
    const auto spawn = [&](std::uint8_t subworld) {
        return app.world().spawn_with(wd::subworld::SubworldId{subworld}, wd::input::AttackIntent{true},
                                      wd::input::AttackSecondaryIntent{true}, wd::input::RunIntent{true},
                                      wd::input::DashIntent{true});
    };
    const auto overworld = spawn(1);
    const auto arena = spawn(4);
    app.run_schedule(engine::FixedUpdate);
    const auto pressed = [&](engine::Entity e) {
        const engine::World& w = app.world();
        return std::vector{w.get<wd::input::AttackIntent>(e)->pressed,
                           w.get<wd::input::AttackSecondaryIntent>(e)->pressed,
                           w.get<wd::input::RunIntent>(e)->pressed, w.get<wd::input::DashIntent>(e)->pressed};
    };
    // Parentheses make four equal elements, one for each intent read by the lambda above.
    EXPECT_EQ(pressed(overworld), std::vector(4, false));
    EXPECT_EQ(pressed(arena), std::vector(4, true));
}

}  // namespace

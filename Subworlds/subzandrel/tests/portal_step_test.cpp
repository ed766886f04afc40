// One character's portal journey over many ticks: placing, the suction at 60 ticks per second, roaming
// as a ghost, the exit, and everything that cancels or refuses on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <variant>

#include "table_fixture.hpp"
#include "zandrel_subzandrel/portal_rules.hpp"
#include "zandrel_subzandrel/portal_step.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace {

namespace portal = zandrel_subzandrel::portal;
namespace wm = zandrel_subzandrel::world_map;
using portal::PortalEvent;
using portal::PortalPhase;
using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::TileSet;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::life::CharacterLifeState;

// Has to match the rate given to the rules below, because tick() integrates velocity over this
// time while the rules count in ticks.
constexpr float seconds_per_tick = 1.0f / 60.0f;
const zandrel_subzandrel::jump::JumpRules rules =
    zandrel_subzandrel::jump::JumpRules::from_ticks_per_second(60);
constexpr TileCoord open_tile{1161, 656};  // middle of room (50, 50)

// Holds by value what advance_portal_one reads and changes for one character, so a test can set up
// a state directly, run ticks and inspect the result without an ECS world.
struct Traveller {
    zandrel_world_data::subworld::GridMover mover;
    zandrel_world_data::movement::WorldPosition position;
    // Starts nonzero so that a step which should stop the character but leaves the velocity alone
    // is noticed.
    zandrel_world_data::movement::MovementVelocity velocity{2.0f, 2.0f};
    zandrel_world_data::input::MovementIntent intent;
    zandrel_world_data::subworld::SubworldId subworld{1};
    portal::PortalButtons buttons;
    bool can_portal = true;
    portal::PortalState state;
    // While life or jump is empty, tick() passes a null pointer, which stands for a character
    // without that component.
    std::optional<CharacterLifeState> life;
    std::optional<zandrel_world_data::jump::JumpState> jump;
    TileSet occupied;
    std::optional<PortalEvent> event;

    explicit Traveller(TileCoord tile) : mover{tile, std::nullopt, 0, 0} {
        const glm::vec2 centre = wm::tile_center(tile);
        position = {centre.x, centre.y};
    }

    // The portal step runs first and the position then moves by the velocity it left behind.
    // Reversing the two would apply each velocity one tick late and shift the arrival tick that
    // the suction test checks.
    void tick() {
        event = portal::advance_portal_one(rules, seconds_per_tick, occupied, subworld, intent, buttons,
                                           can_portal, position, velocity, mover, state,
                                           life ? &*life : nullptr, jump ? &*jump : nullptr);
        position.x = velocity.x * seconds_per_tick + position.x;
        position.y = velocity.y * seconds_per_tick + position.y;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
    // A press of one tick, then one tick released.
    void press(bool portal::PortalButtons::*button) {
        // The released tick lets the next press count as fresh. Since tick() overwrites the event,
        // the one from the pressed tick is put back unless the release produced its own.
        buttons.*button = true;
        tick();
        buttons.*button = false;
        const auto pressed = event;
        tick();
        if (!event) event = pressed;
    }
    // A push of one tick, then one tick released, so the next push moves at once.
    void push(zandrel_world_data::input::MovementIntent stick) {
        intent = stick;
        tick();
        intent = {};
        tick();
    }
    // Gives null when another phase is active. The pointer leads into the state's variant, so
    // fetch it again after each tick instead of keeping it.
    template <class Phase>
    const Phase* phase() const {
        return std::get_if<Phase>(&state.phase);
    }
};

TEST(PortalJourney, FullPassageAtSixtyTicksPerSecond) {
    Traveller t(open_tile);
    t.press(&portal::PortalButtons::portal);
    ASSERT_NE(t.phase<PortalPhase::Placing>(), nullptr);
    EXPECT_EQ(t.phase<PortalPhase::Placing>()->target, open_tile);
    t.push({0.0f, 1.0f});
    EXPECT_EQ(t.phase<PortalPhase::Placing>()->target, (TileCoord{1161, 657}));

    // Confirm is ticked by hand here, as the release tick inside press() would already run one
    // tick of suction and spoil the fresh 240 count checked below.
    t.buttons.confirm = true;
    t.tick();
    t.buttons.confirm = false;
    EXPECT_EQ(t.event, (PortalEvent{PortalEvent::Kind::Placed, {1161, 657}}));
    ASSERT_NE(t.phase<PortalPhase::Sucking>(), nullptr);
    EXPECT_EQ(*t.phase<PortalPhase::Sucking>(), (PortalPhase::Sucking{{1161, 657}, 240, 240}));

    const glm::vec2 portal_centre = wm::tile_center({1161, 657});
    // The easing is cubic: 120 of 240 ticks gives 0.5 × 0.5 × 0.5 = 0.125 of the one-tile
    // distance.
    t.ticks(120);
    EXPECT_NEAR(t.position.y, wm::tile_center(open_tile).y + 0.125f, 1e-3f)
        << "eased: an eighth of the way at half time";
    t.ticks(120);
    EXPECT_NEAR(t.position.y, portal_centre.y, 1e-3f) << "on the portal's centre at the 240th tick";
    ASSERT_NE(t.phase<PortalPhase::Sucking>(), nullptr);
    t.tick();
    ASSERT_NE(t.phase<PortalPhase::Ghost>(), nullptr) << "a ghost on the 241st tick";
    // The ghost starts in the portal's own room: 1161 / 23 and 657 / 13 both round down to 50.
    EXPECT_EQ(*t.phase<PortalPhase::Ghost>(), (PortalPhase::Ghost{{50, 50}, {50, 50}, 0}));
    EXPECT_EQ(t.mover.tile, (TileCoord{1161, 657}));

    t.push({1.0f, 0.0f});
    EXPECT_EQ(t.phase<PortalPhase::Ghost>()->room, (TileCoord{51, 50}));
    t.press(&portal::PortalButtons::confirm);
    ASSERT_NE(t.phase<PortalPhase::ExitPlacing>(), nullptr);
    // The exit aim starts at the centre of the viewed room: 51 × 23 + 11 = 1184 and 50 × 13 + 6 =
    // 656.
    EXPECT_EQ(*t.phase<PortalPhase::ExitPlacing>(),
              (PortalPhase::ExitPlacing{{50, 50}, {51, 50}, {1184, 656}, 0}));

    t.occupied = {{1184, 656}};
    t.press(&portal::PortalButtons::confirm);
    EXPECT_NE(t.phase<PortalPhase::ExitPlacing>(), nullptr) << "the exit tile is taken";
    t.occupied.clear();
    t.buttons.confirm = true;
    t.tick();
    t.buttons.confirm = false;
    EXPECT_EQ(t.event, (PortalEvent{PortalEvent::Kind::ExitPlaced, {1184, 656}}));
    EXPECT_NE(t.phase<PortalPhase::Idle>(), nullptr);
    EXPECT_TRUE(t.state.locked);
    EXPECT_EQ(t.mover.tile, (TileCoord{1184, 656}));
    // Exact equality holds only if the exit also leaves no sideways velocity, because tick()
    // integrates once more after the character is placed.
    EXPECT_EQ(t.position.x, wm::tile_center({1184, 656}).x);

    t.press(&portal::PortalButtons::portal);
    EXPECT_NE(t.phase<PortalPhase::Idle>(), nullptr) << "locked after the exit";
}

// Each setup breaks a single condition of a start that otherwise succeeds, as the full passage
// shows, so a failure points to the one check named in the message.
TEST(PortalPlacing, OnlyAFreshPressOfAnIdleLivingCharacterAtRestStarts) {
    struct Case {
        const char* why;
        void (*setup)(Traveller&);
    };
    const Case cases[] = {
        {"charging a jump",
         [](Traveller& t) { t.jump = zandrel_world_data::jump::JumpState{JumpPhase::Charging{}}; }},
        {"mid-step",
         [](Traveller& t) {
             t.mover.target = TileCoord{1162, 656};
         }},
        {"dead", [](Traveller& t) { t.life = CharacterLifeState::Dead; }},
        {"held from before", [](Traveller& t) { t.state.portal_held = true; }},
        {"no portal ability", [](Traveller& t) { t.can_portal = false; }},
        {"locked", [](Traveller& t) { t.state.locked = true; }},
    };
    for (const Case& c : cases) {
        Traveller t(open_tile);
        c.setup(t);
        // One tick with the button down is enough: a start would already show as Placing.
        t.buttons.portal = true;
        t.tick();
        EXPECT_NE(t.phase<PortalPhase::Idle>(), nullptr) << c.why;
    }
}

// Follows the aim from (1155, 652), whose western limit is x = 1151. Aiming and confirming have
// separate rules: the aim may rest on the own tile or a tree, but confirming there is refused and
// placing goes on.
TEST(PortalPlacing, AimStaysWithinFourTilesAndConfirmNeedsAnOpenTile) {
    Traveller t({1155, 652});  // east of the corner trees in row 2 of room (50, 50)
    t.press(&portal::PortalButtons::portal);
    t.press(&portal::PortalButtons::confirm);
    EXPECT_NE(t.phase<PortalPhase::Placing>(), nullptr) << "own tile";

    t.intent = {-1.0f, -1.0f};  // ties go to x
    t.tick();
    EXPECT_EQ(t.phase<PortalPhase::Placing>()->target, (TileCoord{1154, 652}));
    // The first push moves at once and a held stick then moves every sixth tick, so five ticks
    // change nothing and the next one does.
    t.ticks(5);
    EXPECT_EQ(t.phase<PortalPhase::Placing>()->target, (TileCoord{1154, 652})) << "held: waits repeat_ticks";
    t.tick();
    EXPECT_EQ(t.phase<PortalPhase::Placing>()->target, (TileCoord{1153, 652}));
    t.ticks(60);
    EXPECT_EQ(t.phase<PortalPhase::Placing>()->target, (TileCoord{1151, 652})) << "never beyond 4 tiles";
    // The stick is released so that the repeat wait is over before the eastward pushes, each of
    // which then moves one tile: 1151 to 1154.
    t.intent = {};
    t.press(&portal::PortalButtons::confirm);
    EXPECT_NE(t.phase<PortalPhase::Placing>(), nullptr) << "a tree";

    for (int i = 0; i < 3; ++i) t.push({1.0f, 0.0f});
    EXPECT_EQ(t.phase<PortalPhase::Placing>()->target, (TileCoord{1154, 652}));
    t.press(&portal::PortalButtons::confirm);
    EXPECT_EQ(t.event, (PortalEvent{PortalEvent::Kind::Placed, {1154, 652}}));
    EXPECT_NE(t.phase<PortalPhase::Sucking>(), nullptr);
}

TEST(PortalPlacing, ASecondPressOrDeathCancels) {
    Traveller t(open_tile);
    t.press(&portal::PortalButtons::portal);
    t.press(&portal::PortalButtons::portal);
    EXPECT_NE(t.phase<PortalPhase::Idle>(), nullptr);
    t.press(&portal::PortalButtons::portal);
    t.life = CharacterLifeState::Dead;
    t.tick();
    EXPECT_NE(t.phase<PortalPhase::Idle>(), nullptr);
    EXPECT_EQ(t.velocity, (zandrel_world_data::movement::MovementVelocity{0.0f, 0.0f}));
}

// The distance is counted as columns plus rows from the origin room, so at (34, 2) with origin (0,
// 2) a step north or south would make 35.
TEST(PortalGhost, RoomStaysInTheGridAndWithinThirtyFourRooms) {
    Traveller t(open_tile);
    t.state.phase = PortalPhase::Ghost{{0, 2}, {0, 2}, 0};
    t.intent = {-1.0f, 0.0f};
    t.ticks(20);
    EXPECT_EQ(t.phase<PortalPhase::Ghost>()->room, (TileCoord{0, 2}));
    // A refused move starts no repeat wait, so turning east takes effect on the very next tick.
    EXPECT_EQ(t.phase<PortalPhase::Ghost>()->repeat, 0);
    t.intent = {1.0f, 0.0f};
    // At one room per six ticks this is time for 40 moves, more than the 34 allowed, so the limit
    // stops the ghost and not the clock.
    t.ticks(6 * 40);
    EXPECT_EQ(t.phase<PortalPhase::Ghost>()->room, (TileCoord{34, 2}));
    t.intent = {0.0f, -1.0f};
    t.ticks(6 * 5);
    EXPECT_EQ(t.phase<PortalPhase::Ghost>()->room, (TileCoord{34, 2})) << "north is further away";
    t.intent = {0.0f, 1.0f};
    t.tick();
    EXPECT_EQ(t.phase<PortalPhase::Ghost>()->room, (TileCoord{34, 2})) << "south too";
}

// Room (51, 50) begins at x = 51 × 23 = 1173, so a push west would enter room (50, 50) and is
// refused, while moves along the column go through.
TEST(PortalExit, AimStaysInTheRoom) {
    Traveller t(open_tile);
    t.state.phase = PortalPhase::ExitPlacing{{50, 50}, {51, 50}, {1173, 656}, 0};  // the room's west column
    t.push({-1.0f, 0.0f});
    EXPECT_EQ(t.phase<PortalPhase::ExitPlacing>()->target, (TileCoord{1173, 656}));
    t.push({0.0f, 1.0f});
    EXPECT_EQ(t.phase<PortalPhase::ExitPlacing>()->target, (TileCoord{1173, 657}));
    for (int i = 0; i < 3; ++i) t.push({0.0f, -1.0f});
    EXPECT_EQ(t.phase<PortalPhase::ExitPlacing>()->target, (TileCoord{1173, 654}));
    t.press(&portal::PortalButtons::confirm);
    EXPECT_NE(t.phase<PortalPhase::ExitPlacing>(), nullptr) << "a corner tree";
}

// Death in the suction, death as a ghost and a change of subworld each end the journey in Idle.
TEST(PortalJourney, DeathOnTheWayInAndLeavingTheOverworld) {
    zandrel_subzandrel::testing::EditedMap map;
    map.set(1161, 657, 1, 0);  // the position is over water when it dies
    Traveller t(open_tile);
    t.state.phase = PortalPhase::Sucking{{1161, 658}, 10, 240};
    // The position is now over tile (1161, 657) while the mover still names (1161, 656). Landing
    // goes by the position: a search from the mover's tile would have stayed on that open tile.
    t.position.y += 0.9f;
    t.life = CharacterLifeState::Dead;
    t.tick();
    EXPECT_NE(t.phase<PortalPhase::Idle>(), nullptr);
    EXPECT_EQ(t.mover.tile, (TileCoord{1160, 657})) << "nearest open tile, west first";
    EXPECT_EQ(t.position.x, wm::tile_center({1160, 657}).x);

    Traveller ghost(open_tile);
    ghost.state = {PortalPhase::Ghost{{50, 50}, {52, 50}, 3}, true, true, true};
    ghost.life = CharacterLifeState::Dead;
    ghost.tick();
    EXPECT_NE(ghost.phase<PortalPhase::Idle>(), nullptr);

    Traveller away(open_tile);
    away.state = {PortalPhase::Ghost{{50, 50}, {52, 50}, 3}, true, true, true};
    away.subworld.value = 4;
    away.tick();
    // Comparing the whole state shows that leaving clears the phase and the first two flags but
    // keeps the last one.
    EXPECT_EQ(away.state, (portal::PortalState{PortalPhase::Idle{}, false, false, true}));
}

}  // namespace

// One character's jump state machine over many ticks: charging, steering, confirming, travelling,
// landing, cancelling and dying, for jumps, blinks, flights and teleports.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <variant>

#include "table_fixture.hpp"
#include "zandrel_subzandrel/jump_step.hpp"
#include "zandrel_subzandrel/landing.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace {

namespace jump = zandrel_subzandrel::jump;
namespace wm = zandrel_subzandrel::world_map;
using jump::AbilityClass;
using jump::JumpKind;
using jump::JumpPhase;
using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::TileSet;
using zandrel_world_data::life::CharacterLifeState;

// Must match the tick rate given to the rules below, or the velocity set for a flight would not
// cover its distance in the planned ticks.
constexpr float seconds_per_tick = 1.0f / 60.0f;
const jump::JumpRules rules = jump::JumpRules::from_ticks_per_second(60);
constexpr TileCoord open_tile{1161, 656};  // middle of room (50, 50)

// Holds everything one character's step reads and writes, so a test can change buttons, stick,
// occupied tiles or life between ticks without an app or its systems.
struct Jumper {
    zandrel_world_data::subworld::GridMover mover;
    zandrel_world_data::movement::WorldPosition position;
    // Starts nonzero, and tick() only reads it, so a zero seen later was written by the jump step.
    zandrel_world_data::movement::MovementVelocity velocity{3.0f, 3.0f};
    zandrel_world_data::input::MovementIntent intent;
    // 1 is the overworld here; with another value the step resets the jump state.
    zandrel_world_data::subworld::SubworldId subworld{1};
    jump::JumpButtons buttons;
    // The order is jump, fly, blink, teleport: the first two are the physical moves, the last two
    // their magic counterparts.
    jump::JumpAbilities abilities{true, true, false, false};
    jump::JumpState state;
    // While empty, the step gets a null life pointer, and charging and flying work as usual.
    std::optional<CharacterLifeState> life;
    TileSet occupied;
    // Overwritten on every tick, so a landing shows only until the next one.
    std::optional<TileCoord> landed;

    explicit Jumper(TileCoord tile) : mover{tile, std::nullopt, 0, 0} { place(tile); }

    // Moves only the position and leaves mover.tile alone, which lets a test put a flyer away from
    // the tile it set out from.
    void place(TileCoord tile) {
        const glm::vec2 centre = wm::tile_center(tile);
        position = {centre.x, centre.y};
    }

    void tick() {
        landed = jump::advance_jump_one(rules, seconds_per_tick, occupied, subworld, intent, buttons,
                                        abilities, position, velocity, mover, state, life ? &*life : nullptr);
        // Stands in for the movement system: the step sets only a velocity while flying, and this
        // applies it afterwards, in the same tick.
        position.x = velocity.x * seconds_per_tick + position.x;
        position.y = velocity.y * seconds_per_tick + position.y;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
    // Presses confirm for one tick and releases it again.
    void confirm() {
        // Clearing the flag runs no tick, so the step has not yet seen the release. A second
        // confirm() needs a tick() in between, otherwise the button looks held and is not a fresh
        // press.
        buttons.confirm = true;
        tick();
        buttons.confirm = false;
    }

    // Null in any other phase. The pointer leads into state.phase, so fetch it again after a tick
    // that may change the phase.
    const JumpPhase::Charging* charging() const { return std::get_if<JumpPhase::Charging>(&state.phase); }
    const JumpPhase::Flying* flying() const { return std::get_if<JumpPhase::Flying>(&state.phase); }
    bool idle() const { return std::holds_alternative<JumpPhase::Idle>(state.phase); }
};

// Starts a charge with the jump (or fly) button held from now on, then holds the stick for `ticks`.
void charge(Jumper& j, bool fly, zandrel_world_data::input::MovementIntent stick, int ticks) {
    (fly ? j.buttons.fly : j.buttons.jump) = true;
    // The press tick only opens the charge with a count of 0; the `ticks` that follow are the ones
    // counted. The button stays down afterwards, since a new press of it would cancel the charge.
    j.tick();
    j.intent = stick;
    j.ticks(ticks);
    j.intent = {};
}

TEST(Jump, TwoTileJumpReachesAfterOneSecondAndFliesTwelveTicks) {
    Jumper j(open_tile);
    charge(j, false, {1.0f, 0.0f}, 29);
    ASSERT_NE(j.charging(), nullptr);
    EXPECT_EQ(j.charging()->target, open_tile) << "reach 0 for the first 29 ticks";
    j.intent = {1.0f, 0.0f};
    j.tick();
    EXPECT_EQ(j.charging()->target, (TileCoord{1162, 656})) << "reach 1 on the 30th tick";
    j.ticks(30);
    EXPECT_EQ(j.charging()->ticks, 60u);
    EXPECT_EQ(j.charging()->target, (TileCoord{1163, 656})) << "reach 2 on the 60th tick";
    j.intent = {};

    j.confirm();
    ASSERT_NE(j.flying(), nullptr);
    EXPECT_EQ(*j.flying(), (JumpPhase::Flying{open_tile, {1163, 656}, 12, 12}));
    EXPECT_EQ(j.velocity, (zandrel_world_data::movement::MovementVelocity{0.0f, 0.0f}));
    // The confirming tick leaves all 12 flight ticks to go, 6 for each of 2 tiles. These 12 cover
    // the distance, and the 13th puts the mover on the tile and reports the landing.
    j.ticks(12);
    EXPECT_EQ(j.landed, std::nullopt);
    j.tick();
    EXPECT_EQ(j.landed, (TileCoord{1163, 656}));
    EXPECT_TRUE(j.idle());
    EXPECT_EQ(j.mover.tile, (TileCoord{1163, 656}));
    EXPECT_NEAR(j.position.x, wm::tile_center({1163, 656}).x, 1e-3f);
    EXPECT_EQ(j.state.flights, 0);
}

TEST(Jump, SteeringRepeatsEveryRepeatTicksAndStopsAtTheReach) {
    Jumper j(open_tile);
    charge(j, false, {}, 60);  // reach 2 until the 90th charge tick
    j.intent = {1.0f, 0.0f};
    j.tick();
    EXPECT_EQ(j.charging()->target, (TileCoord{1162, 656})) << "a fresh push moves at once";
    j.ticks(5);
    EXPECT_EQ(j.charging()->target, (TileCoord{1162, 656})) << "held: waits repeat_ticks";
    j.tick();
    EXPECT_EQ(j.charging()->target, (TileCoord{1163, 656}));
    j.ticks(6);
    EXPECT_EQ(j.charging()->target, (TileCoord{1163, 656})) << "beyond the reach";
    // The countdown waits at 0 while the reach blocks the move, which is why the target can
    // advance on the very tick the reach grows.
    EXPECT_EQ(j.charging()->repeat, 0);
    // 60 + 1 + 5 + 1 + 6 = 73 charge ticks have passed, so this stops at 89, the last tick with
    // reach 2.
    j.ticks(89 - 73);
    EXPECT_EQ(j.charging()->target, (TileCoord{1163, 656}));
    j.tick();
    EXPECT_EQ(j.charging()->ticks, 90u);
    EXPECT_EQ(j.charging()->target, (TileCoord{1164, 656})) << "reach 3 and an armed repeat: moves at once";
    j.intent = {};
    j.tick();
    EXPECT_EQ(j.charging()->repeat, 0) << "releasing the stick re-arms it";
}

TEST(Jump, BlinkOntoAnOccupiedTileIsRefusedAPhysicalJumpIsNot) {
    for (const bool magic : {true, false}) {
        Jumper j(open_tile);
        j.abilities = {!magic, false, magic, false};
        charge(j, false, {}, 60);
        j.intent = {1.0f, 0.0f};
        j.tick();
        j.intent = {};
        // The target was aimed while the tile was free; occupancy is what decides at the confirm.
        j.occupied = {{1162, 656}};
        j.confirm();
        EXPECT_EQ(j.flying() == nullptr, magic) << (magic ? "blink" : "jump");
        if (!magic) continue;
        j.occupied.clear();
        // Lets the step see confirm up, so that the next one counts as a new press.
        j.tick();  // confirm released
        j.confirm();
        EXPECT_NE(j.flying(), nullptr) << "free again";
    }
}

TEST(Jump, ConfirmIsRefusedOnTheOriginTreesWaterAndOffTheWorld) {
    zandrel_subzandrel::testing::EditedMap map;
    map.set(1163, 656, 1, 0);
    Jumper j(open_tile);
    charge(j, false, {}, 120);  // reach 4
    j.confirm();
    EXPECT_NE(j.charging(), nullptr) << "origin";
    j.intent = {1.0f, 0.0f};
    // The target moves on the first tick and again on the seventh, after the 6 tick repeat.
    j.ticks(7);  // two tiles east: water
    j.intent = {};
    EXPECT_EQ(j.charging()->target, (TileCoord{1163, 656}));
    j.confirm();
    EXPECT_NE(j.charging(), nullptr) << "water";

    Jumper edge({2, 6});  // west door of the world's first room column: trees, then the outside
    charge(edge, false, {}, 120);
    edge.intent = {-1.0f, 0.0f};
    // Moves fall on ticks 1, 7 and 13, taking x from 2 to -1. Aiming may leave the world, within
    // the reach of 4; it is the confirm that refuses.
    edge.ticks(13);  // three tiles west: off the world
    edge.intent = {};
    EXPECT_EQ(edge.charging()->target, (TileCoord{-1, 6}));
    edge.confirm();
    EXPECT_NE(edge.charging(), nullptr) << "off the world";
}

TEST(Jump, PressesThatCancelAndPressesThatDoNot) {
    Jumper j(open_tile);
    charge(j, false, {}, 10);
    j.buttons.fly = true;
    j.tick();
    EXPECT_NE(j.charging(), nullptr) << "fly does not cancel a jump charge";
    // Letting go of jump keeps the charge alive. The released state has to last one tick for the
    // next press to count as new.
    j.buttons.jump = false;
    j.tick();
    j.buttons.jump = true;
    j.tick();
    EXPECT_TRUE(j.idle()) << "jump pressed anew cancels";

    Jumper grounded(open_tile);
    grounded.abilities = {};
    grounded.buttons.jump = true;
    grounded.buttons.fly = true;
    grounded.ticks(3);
    EXPECT_TRUE(grounded.idle());
    // Without any ability the presses are not even recorded as held.
    EXPECT_FALSE(grounded.state.jump_held);
    EXPECT_FALSE(grounded.state.fly_held);

    Jumper stepping(open_tile);
    // A set target means the character is walking between tiles. The press is noted during the
    // step but starts nothing, and as the button is still down afterwards it is no fresh press.
    stepping.mover.target = TileCoord{1162, 656};
    stepping.buttons.jump = true;
    stepping.tick();
    stepping.mover.target.reset();
    stepping.tick();
    EXPECT_TRUE(stepping.idle()) << "a press made in mid-step is consumed";
}

TEST(Flight, FlightLandsWhereTheSeedPicksAndCountsFlights) {
    Jumper j(open_tile);
    charge(j, true, {1.0f, 0.0f}, 36);  // reach 1 room
    ASSERT_EQ(j.charging()->kind, JumpKind::Rooms);
    // For flights the target is a room coordinate, not a tile.
    EXPECT_EQ(j.charging()->target, (TileCoord{51, 50}));
    j.confirm();
    ASSERT_NE(j.flying(), nullptr);
    // The landing tile depends only on the start tile, the target room and the number of earlier
    // flights, so the same seed finds it again here.
    const auto expected = jump::landing_tile_in_room(51, 50, jump::flight_seed(open_tile, {51, 50}, 0));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(j.flying()->to, *expected);
    // Flight length is measured as horizontal plus vertical tiles, not along the straight line,
    // and takes at least one tick.
    const auto distance =
        static_cast<std::uint32_t>(std::abs(expected->x - open_tile.x) + std::abs(expected->y - open_tile.y));
    EXPECT_EQ(j.flying()->total, std::max<std::uint32_t>(1, rules.fly_ticks(distance)));
    EXPECT_EQ(j.state.flights, 1);
    // The flight counter is part of the seed, so repeating the same flight gets another seed.
    EXPECT_NE(jump::flight_seed(open_tile, {51, 50}, 0), jump::flight_seed(open_tile, {51, 50}, 1));
}

TEST(Flight, RoomTargetsStayInTheGrid) {
    // The middle of room (99, 50), in the last column: with rooms of 23 by 13 tiles it is tile
    // (2288, 656).
    Jumper j({99 * 23 + 11, 50 * 13 + 6});
    charge(j, true, {1.0f, 0.0f}, 400);
    EXPECT_EQ(j.charging()->target, (TileCoord{99, 50}));
    j.confirm();
    EXPECT_NE(j.charging(), nullptr) << "the own room is the origin";
}

TEST(Flight, TeleportAvoidsOccupiedTilesAFlightDoesNot) {
    zandrel_subzandrel::testing::EditedMap map;
    map.flood_room(51, 50);
    // Leaves (1178, 655) as the one tile to land on, and the occupied set below holds exactly that
    // tile. A teleport then has nowhere to go, while a flight lands there anyway.
    map.set(51 * 23 + 5, 50 * 13 + 5, 0, 0);
    for (const bool magic : {true, false}) {
        Jumper j(open_tile);
        j.abilities = {false, !magic, false, magic};
        j.occupied = {{51 * 23 + 5, 50 * 13 + 5}};
        charge(j, true, {1.0f, 0.0f}, 40);
        j.confirm();
        EXPECT_EQ(j.flying() == nullptr, magic) << (magic ? "teleport" : "flight");
        // A refused confirm must not advance the counter, as that would change the seed of the
        // next flight.
        EXPECT_EQ(j.state.flights, magic ? 0 : 1);
    }
}

TEST(Jump, DeathEndsChargesAndDropsFlyersOnTheNearestWalkableTile) {
    Jumper charger(open_tile);
    charge(charger, false, {}, 10);
    charger.life = CharacterLifeState::Dead;
    charger.tick();
    EXPECT_TRUE(charger.idle());
    EXPECT_EQ(charger.velocity, (zandrel_world_data::movement::MovementVelocity{0.0f, 0.0f}));

    // Dies over the corner trees of room (50, 50) on the way from (1155, 653) westwards.
    Jumper flyer({1155, 653});
    flyer.state.phase = JumpPhase::Flying{{1155, 653}, {1148, 653}, 20, 20};
    flyer.place({1151, 650});
    flyer.position.x += 0.25f;
    flyer.life = CharacterLifeState::Dead;
    flyer.tick();
    EXPECT_TRUE(flyer.idle());
    EXPECT_EQ(flyer.mover.tile, (TileCoord{1151, 655})) << "five tiles south, past the corner trees";
    EXPECT_EQ(flyer.position.y, wm::tile_center({1151, 655}).y);
    EXPECT_EQ(flyer.landed, std::nullopt);

    // Over open ground the position is kept; with nothing walkable near, it goes back to `from`.
    Jumper open(open_tile);
    open.state.phase = JumpPhase::Flying{open_tile, {1165, 656}, 5, 10};
    open.position.x += 0.3f;
    const float x = open.position.x;
    open.life = CharacterLifeState::Dead;
    open.tick();
    EXPECT_EQ(open.mover.tile, open_tile);
    // Exact equality holds because the position is not snapped to the centre and the velocity is
    // zeroed, so the tick adds nothing.
    EXPECT_EQ(open.position.x, x);

    zandrel_subzandrel::testing::EditedMap map;
    // Floods at least 56 tiles in each direction around the flyer, so the search for a walkable
    // tile finds none. The flight's `from`, at x 1000, lies outside the flooded block.
    for (std::int32_t y = 600; y < 720; ++y) {
        for (std::int32_t x2 = 1100; x2 < 1230; ++x2) map.set(x2, y, 1, 0);
    }
    Jumper lost(open_tile);
    lost.state.phase = JumpPhase::Flying{{1000, 656}, {1165, 656}, 5, 10};
    lost.life = CharacterLifeState::Dead;
    lost.tick();
    EXPECT_EQ(lost.mover.tile, (TileCoord{1000, 656}));
    EXPECT_EQ(lost.position.x, wm::tile_center({1000, 656}).x);
}

TEST(Jump, LeavingTheOverworldResetsTheState) {
    Jumper j(open_tile);
    j.state = {JumpPhase::Flying{open_tile, {1165, 656}, 5, 10}, AbilityClass::Magic, true, false, true, 9};
    j.subworld.value = 4;
    j.tick();
    // Everything returns to its default, the held buttons and the flight counter included, and the
    // flight ends without moving the mover to its destination.
    EXPECT_EQ(j.state, jump::JumpState{});
    EXPECT_EQ(j.mover.tile, open_tile);
}

}  // namespace

// The view a character's jump and portal state call for, and the tiles a character holds or reserves.
#include <gtest/gtest.h>

#include <optional>

#include "table_fixture.hpp"
#include "zandrel_subzandrel/view_and_occupancy.hpp"

namespace {

namespace jump = zandrel_subzandrel::jump;
using jump::AbilityClass;
using jump::CameraFollow;
using jump::CameraRadius;
using jump::JumpKind;
using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::TileSet;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::jump::JumpState;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;

const jump::JumpRules rules = jump::JumpRules::from_ticks_per_second(60);

// Builds a charge that has run for the given number of ticks; the tests vary the class, the kind
// and the ticks, which together decide the reach.
JumpState charging(AbilityClass ability, JumpKind kind, std::uint32_t ticks) {
    JumpState state;
    state.class_ = ability;
    state.phase = JumpPhase::Charging{ticks, {}, 0, kind};
    return state;
}

TEST(ViewDrive, FollowsRestChargesFlightsAndGhosts) {
    const PortalState ghost{PortalPhase::Ghost{}};
    const PortalState exit_placing{PortalPhase::ExitPlacing{}};
    const PortalState sucking{PortalPhase::Sucking{}};
    struct Case {
        const char* what;
        JumpState jump;
        const PortalState* portal;
        jump::View view;
    };
    // A charge takes precedence over the ghost view, and so does a flight. A radius of (11, 6)
    // spans 23 by 13 tiles, which is one room; (34, 19) spans 69 by 39, which is three rooms each
    // way. For charges the y radius fits reach plus one, counted in tiles or in rooms of 13: 21 +
    // 1 = 22, (10 + 1) * 13 = 143 and (20 + 1) * 13 = 273.
    const Case cases[] = {
        {"at rest", {}, nullptr, {{11, 6}, CameraFollow::Entity, {1, 1}}},
        {"being drawn in", {}, &sucking, {{11, 6}, CameraFollow::Entity, {1, 1}}},
        {"ghost", {}, &ghost, {{34, 19}, CameraFollow::Room, {2, 2}}},
        {"placing the exit", {}, &exit_placing, {{34, 19}, CameraFollow::Room, {2, 2}}},
        {"ghost charging",
         charging(AbilityClass::Phy, JumpKind::Tiles, 0),
         &ghost,
         {{11, 6}, CameraFollow::Entity, {1, 1}}},
        {"jump reach 21",
         charging(AbilityClass::Phy, JumpKind::Tiles, 630),
         nullptr,
         {{41, 22}, CameraFollow::Entity, {3, 3}}},
        {"flight reach 10",
         charging(AbilityClass::Phy, JumpKind::Rooms, 360),
         nullptr,
         {{263, 143}, CameraFollow::Entity, {5, 5}}},
        {"teleport reach 20",
         charging(AbilityClass::Magic, JumpKind::Rooms, 720),
         nullptr,
         {{501, 273}, CameraFollow::Entity, {5, 5}}},
        {"flying keeps the last radius",
         JumpState{JumpPhase::Flying{}},
         &ghost,
         {{41, 22}, CameraFollow::Entity, {3, 3}}},
    };
    for (const Case& c : cases) {
        // The same previous radius goes into every case. The flight is the one that must return
        // it; the others have to replace it, so a radius kept by mistake would show up as (41,
        // 22).
        const jump::View view = jump::view_for(rules, c.jump, c.portal, CameraRadius{41, 22});
        EXPECT_EQ(view.camera, c.view.camera) << c.what;
        EXPECT_EQ(view.follow, c.view.follow) << c.what;
        EXPECT_EQ(view.vision, c.view.vision) << c.what;
    }
}

TEST(Occupancy, WhoHoldsAndWhoReservesWhichTiles) {
    const TileCoord here{10, 6};
    const TileCoord next{11, 6};
    const TileCoord landing{30, 8};
    const zandrel_world_data::subworld::GridMover resting{here, std::nullopt, 0, 0};
    const zandrel_world_data::subworld::GridMover stepping{here, next, 5, 0};
    // The two flights differ in class alone, so the reserved landing tile in the blinking case can
    // come from nothing else.
    const JumpState jump_flight{JumpPhase::Flying{here, landing, 4, 8}, AbilityClass::Phy};
    const JumpState blink{JumpPhase::Flying{here, landing, 4, 8}, AbilityClass::Magic};
    const JumpState charge = charging(AbilityClass::Magic, JumpKind::Tiles, 10);
    const PortalState placing{PortalPhase::Placing{}};
    const PortalState sucking{PortalPhase::Sucking{}};
    const PortalState ghost{PortalPhase::Ghost{}};
    const PortalState exit_placing{PortalPhase::ExitPlacing{}};
    const CharacterLifeState dead = CharacterLifeState::Dead;

    struct Case {
        const char* what;
        std::uint8_t subworld;
        const zandrel_world_data::subworld::GridMover* mover;
        const JumpState* jump;
        const PortalState* portal;
        const CharacterLifeState* life;
        TileSet occupied, reserved;
    };
    // Placing a portal and being drawn in still hold the tile, while a ghost and one placing the
    // exit hold none, not even the target of a step. Death comes before the flight: a dead blinker
    // gives up its landing tile.
    const Case cases[] = {
        {"at rest", 1, &resting, nullptr, nullptr, nullptr, {here}, {}},
        {"mid-step", 1, &stepping, nullptr, nullptr, nullptr, {here, next}, {}},
        {"dead", 1, &resting, nullptr, nullptr, &dead, {}, {}},
        {"another subworld", 4, &resting, nullptr, nullptr, nullptr, {}, {}},
        {"charging", 1, &resting, &charge, nullptr, nullptr, {here}, {}},
        {"jumping", 1, &resting, &jump_flight, nullptr, nullptr, {}, {}},
        {"blinking", 1, &resting, &blink, nullptr, nullptr, {}, {landing}},
        {"dead blinker", 1, &resting, &blink, nullptr, &dead, {}, {}},
        {"placing a portal", 1, &resting, nullptr, &placing, nullptr, {here}, {}},
        {"being drawn in", 1, &resting, nullptr, &sucking, nullptr, {here}, {}},
        {"ghost", 1, &stepping, nullptr, &ghost, nullptr, {}, {}},
        {"placing the exit", 1, &resting, nullptr, &exit_placing, nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        // The sets are added to and not cleared, since one pair gathers the tiles of many
        // characters.
        TileSet occupied{here};  // another character already on the same tile: still one entry
        TileSet reserved;
        jump::add_held_tiles({c.subworld}, *c.mover, c.jump, c.portal, c.life, occupied, reserved);
        TileSet expected_occupied = c.occupied;
        // The seeded tile stays even where the character itself holds nothing, so it belongs in
        // every expected result.
        expected_occupied.insert(here);
        EXPECT_EQ(occupied, expected_occupied) << c.what;
        EXPECT_EQ(reserved, c.reserved) << c.what;
        // The seeded run cannot tell whether the character added its own tile, because that tile
        // was there already. Starting from empty sets shows, for instance, that a ghost really
        // adds nothing.
        TileSet alone;
        TileSet alone_reserved;
        jump::add_held_tiles({c.subworld}, *c.mover, c.jump, c.portal, c.life, alone, alone_reserved);
        EXPECT_EQ(alone, c.occupied) << c.what;
    }
}

}  // namespace

// Contacts of the steps about to begin: who collides with whom, Ankhs before characters, and the
// characters that cannot step or cannot be stepped into.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "table_fixture.hpp"
#include "zandrel_subzandrel/tile_contacts.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace {

namespace movement = zandrel_subzandrel::movement;
namespace wm = zandrel_subzandrel::world_map;
using movement::TileContact;
using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::TileSet;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::jump::JumpState;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::portal::PortalPhase;
using zandrel_world_data::portal::PortalState;

// Full-strength pushes along x lie well above the dead zone, so east and west ask for a step
// whenever the character is free to take one.
constexpr zandrel_world_data::input::MovementIntent east{1.0f, 0.0f};
constexpr zandrel_world_data::input::MovementIntent west{-1.0f, 0.0f};
constexpr zandrel_world_data::input::MovementIntent still{0.0f, 0.0f};

// Builds a character in subworld 1, at rest with no target. Life, jump and portal are not given
// here; a test that needs them points them at its own local objects, which must outlive the call
// to detect_contacts.
movement::ContactCharacter at(TileCoord tile, zandrel_world_data::input::MovementIntent intent) {
    return {{1}, intent, {tile, std::nullopt, 0, 0}};
}

// The Ankh is placed 0.4 off the centre on both axes but still inside the tile, so detection has
// to work out the tile from the position and cannot rely on exact centres.
movement::AnkhPlacement ankh(TileCoord tile, std::uint32_t link, std::uint8_t subworld = 1) {
    const glm::vec2 centre = wm::tile_center(tile);
    return {{subworld}, {centre.x + 0.4f, centre.y - 0.4f}, link};
}

// A collision leaves the link at zero and names the other character. An Ankh contact does the
// reverse: it fills the link and leaves the other index at zero.
TileContact collision(std::size_t character, std::size_t other, TileCoord tile) {
    return {TileContact::Kind::Collision, character, 0, other, tile};
}

TEST(TileContacts, FirstInQueryOrderReportsAndBothAreHandled) {
    const movement::ContactCharacter facing[] = {at({1161, 656}, east), at({1162, 656}, west)};
    // Character 0 is looked at first and reports the pair. Character 1 pushes into 0 as well, but
    // is already handled, so no mirrored contact follows.
    EXPECT_EQ(movement::detect_contacts(facing, {}, nullptr), (std::vector{collision(0, 1, {1162, 656})}));

    // Both about to step onto the same free tile: the first claims it.
    const movement::ContactCharacter converging[] = {at({1160, 656}, east), at({1162, 656}, west)};
    // Character 0 claims the free tile (1161, 656) without a contact. Character 1 then finds it
    // taken and reports 0 as the other one, so here the later index comes first.
    EXPECT_EQ(movement::detect_contacts(converging, {}, nullptr),
              (std::vector{collision(1, 0, {1161, 656})}));

    // A character in mid-step blocks the tile it is heading for, not the one it leaves.
    movement::ContactCharacter stepping = at({1163, 656}, still);
    stepping.mover.target = TileCoord{1163, 657};
    // Character 0 aims at (1163, 657), where the stepping one is heading, and collides. Character
    // 1 aims at (1163, 656), which is being left, and gets no contact even though the mover's tile
    // still names it.
    const movement::ContactCharacter towards_step[] = {at({1162, 657}, east), at({1162, 656}, east),
                                                       stepping};
    EXPECT_EQ(movement::detect_contacts(towards_step, {}, nullptr),
              (std::vector{collision(0, 2, {1163, 657})}));
}

TEST(TileContacts, AnkhsComeFirstAndTheLastOnATileCounts) {
    const movement::ContactCharacter characters[] = {at({1161, 656}, east), at({1162, 656}, still)};
    // Three Ankhs share the tile. Link 9 wins over 7 because it comes later, and 11 is passed over
    // because it lies in subworld 4.
    const movement::AnkhPlacement ankhs[] = {ankh({1162, 656}, 7), ankh({1162, 656}, 9),
                                             ankh({1162, 656}, 11, 4)};
    // Character 1 stands on the same tile, yet no collision is reported: the Ankh takes the place
    // of the character contact.
    EXPECT_EQ(movement::detect_contacts(characters, ankhs, nullptr),
              (std::vector{TileContact{TileContact::Kind::Ankh, 0, 9, 0, {1162, 656}}}));
}

TEST(TileContacts, WhoCanBeSteppedInto) {
    const CharacterLifeState dead = CharacterLifeState::Dead;
    const JumpState flying{JumpPhase::Flying{{1162, 656}, {1170, 656}, 3, 6}};
    const PortalState ghost{PortalPhase::Ghost{}};
    struct Case {
        const char* what;
        movement::ContactCharacter other;
        bool collides;
    };
    // A dead character still collides here, although add_held_tiles does not count its tile as
    // occupied. The two rules differ, so one set of tiles cannot stand in for the other.
    movement::ContactCharacter dead_one = at({1162, 656}, still);
    dead_one.life = &dead;
    movement::ContactCharacter flyer = at({1162, 656}, still);
    flyer.jump = &flying;
    movement::ContactCharacter ghost_one = at({1162, 656}, still);
    ghost_one.portal = &ghost;
    movement::ContactCharacter elsewhere = at({1162, 656}, still);
    elsewhere.subworld.value = 4;
    const Case cases[] = {
        {"dead", dead_one, true},
        {"flying from there", flyer, false},
        {"portal ghost", ghost_one, false},
        {"another subworld", elsewhere, false},
    };
    for (const Case& c : cases) {
        // The stepper is the same in each case and comes first, so the state of the character to
        // its east alone decides between one contact and none.
        const movement::ContactCharacter characters[] = {at({1161, 656}, east), c.other};
        EXPECT_EQ(movement::detect_contacts(characters, {}, nullptr).size(), c.collides ? 1u : 0u) << c.what;
    }
}

TEST(TileContacts, WhoCannotStep) {
    // The edited map is what the queries read while this object lives, so it must stay in scope
    // until the last case has run.
    zandrel_subzandrel::testing::EditedMap map;
    map.set(1162, 660, 1, 0);
    const TileSet reserved{{1162, 658}};
    const CharacterLifeState dead = CharacterLifeState::Dead;
    const JumpState charging{JumpPhase::Charging{}};
    const PortalState placing{PortalPhase::Placing{}};
    struct Case {
        const char* what;
        movement::ContactCharacter stepper;
    };
    // The character is taken by value, changed and handed back, so each case starts from a fresh
    // one. The pointers set inside refer to the locals above, which outlive the loop.
    auto with = [](movement::ContactCharacter c, auto setup) {
        setup(c);
        return c;
    };
    const Case cases[] = {
        {"onto a reserved tile", at({1161, 658}, east)},
        {"onto water", at({1161, 660}, east)},
        {"off the world", at({0, 6}, west)},
        {"mid-step", with(at({1161, 656}, east),
                          [](auto& c) {
                              // The step under way leads to (1161, 655), away from the push. Were
                              // the push to the east still considered, the character standing at
                              // (1162, 656) would give a contact.
                              c.mover.target = TileCoord{1161, 655};
                          })},
        {"charging", with(at({1161, 656}, east), [&](auto& c) { c.jump = &charging; })},
        {"placing a portal", with(at({1161, 656}, east), [&](auto& c) { c.portal = &placing; })},
        {"dead", with(at({1161, 656}, east), [&](auto& c) { c.life = &dead; })},
        {"inside the dead zone", at({1161, 656}, {0.4f, 0.3f})},
    };
    for (const Case& c : cases) {
        // Someone stands on every tile the stepper could reach.
        std::vector<movement::ContactCharacter> characters{c.stepper};
        // With a character on each possible target, an empty result can only come from the rule
        // that holds the stepper back, not from an empty tile.
        for (const TileCoord t :
             {TileCoord{1162, 658}, TileCoord{1162, 660}, TileCoord{-1, 6}, TileCoord{1162, 656}}) {
            characters.push_back(at(t, still));
        }
        // An Ankh lies beyond the west edge as well, so the step off the world is tried against
        // both kinds of contact.
        const movement::AnkhPlacement ankhs[] = {ankh({-1, 6}, 3)};
        // The reserved tile is passed in every case but matters in the first alone, since no other
        // stepper aims at (1162, 658).
        EXPECT_TRUE(movement::detect_contacts(characters, ankhs, &reserved).empty()) << c.what;
    }
}

}  // namespace

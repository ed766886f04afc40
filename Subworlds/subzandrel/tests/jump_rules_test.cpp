// Reach tables of the charged moves at several tick rates, flight lengths, camera radii and the
// suction length derived from the same rules.
#include <gtest/gtest.h>

#include <cstdint>

#include "zandrel_subzandrel/jump_rules.hpp"
#include "zandrel_subzandrel/portal_rules.hpp"

namespace {

namespace jump = zandrel_subzandrel::jump;
using jump::AbilityClass;
using jump::CameraRadius;
using jump::JumpKind;
using jump::JumpRules;

TEST(JumpRules, TickCountsFollowTheTickRate) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t per_tile, step;
        std::uint8_t repeat;
        std::uint16_t suction;
    };
    const Case cases[] = {
        {60, 6, 14, 6, 240},
        {30, 3, 7, 3, 120},
        {128, 13, 31, 13, 512},
        {0, 1, 1, 1, 1},
        {5, 1, 1, 1, 20},  // 0.5 rounds up, 1.2 down
        {20000, 2000, 4800, 255, 65535},
        {UINT32_MAX, 65535, 65535, 255, 65535},
    };
    for (const Case& c : cases) {
        const JumpRules rules = JumpRules::from_ticks_per_second(c.rate);
        SCOPED_TRACE(testing::Message() << c.rate << " ticks per second");
        // The rate itself is stored unchanged, even 0; only the derived counts get the lower bound
        // of 1.
        EXPECT_EQ(rules.ticks_per_second, c.rate);
        EXPECT_EQ(rules.jump_ticks_per_tile, c.per_tile);
        EXPECT_EQ(rules.step_ticks, c.step);
        EXPECT_EQ(rules.repeat_ticks, c.repeat);
        EXPECT_EQ(zandrel_subzandrel::portal::suction_ticks(rules), c.suction);
    }
}

// Reach is rounded down, so a unit counts only once its whole charge time has passed. A magic tile
// charge grows 7 tiles in 60 ticks: 471 ticks give 54.95 and so 54, 472 give 55.07 and so 55.
// Charging on past the limit changes nothing.
TEST(JumpRules, ReachGrowsWithChargeAndStopsAtItsLimit) {
    struct Case {
        AbilityClass ability;
        JumpKind kind;
        std::uint32_t ticks;
        std::uint16_t reach;
    };
    const Case cases[] = {
        {AbilityClass::Phy, JumpKind::Tiles, 29, 0},
        {AbilityClass::Phy, JumpKind::Tiles, 30, 1},
        {AbilityClass::Phy, JumpKind::Tiles, 600, 20},
        {AbilityClass::Phy, JumpKind::Tiles, 629, 20},
        {AbilityClass::Phy, JumpKind::Tiles, 630, 21},
        {AbilityClass::Phy, JumpKind::Tiles, UINT32_MAX, 21},
        {AbilityClass::Magic, JumpKind::Tiles, 60, 7},
        {AbilityClass::Magic, JumpKind::Tiles, 471, 54},
        {AbilityClass::Magic, JumpKind::Tiles, 472, 55},
        {AbilityClass::Phy, JumpKind::Rooms, 35, 0},
        {AbilityClass::Phy, JumpKind::Rooms, 36, 1},
        {AbilityClass::Phy, JumpKind::Rooms, 360, 10},
        {AbilityClass::Phy, JumpKind::Rooms, 100000, 10},
        {AbilityClass::Magic, JumpKind::Rooms, 719, 19},
        {AbilityClass::Magic, JumpKind::Rooms, 720, 20},
    };
    const JumpRules rules = JumpRules::from_ticks_per_second(60);
    for (const Case& c : cases) {
        EXPECT_EQ(rules.radius_of(c.ability, c.kind, c.ticks), c.reach)
            << static_cast<int>(c.ability) << "/" << static_cast<int>(c.kind) << " after " << c.ticks;
    }
    // At 0 ticks per second every tick counts as a whole period.
    EXPECT_EQ(JumpRules::from_ticks_per_second(0).radius_of(AbilityClass::Phy, JumpKind::Tiles, 5), 10);
}

TEST(JumpRules, TicksToReachInvertsTheGrowth) {
    const JumpRules rules = JumpRules::from_ticks_per_second(60);
    EXPECT_EQ(rules.ticks_to_reach(AbilityClass::Phy, JumpKind::Tiles, 21), 630u);
    EXPECT_EQ(rules.ticks_to_reach(AbilityClass::Magic, JumpKind::Tiles, 55), 472u);  // 471.4 rounded up
    EXPECT_EQ(rules.ticks_to_reach(AbilityClass::Phy, JumpKind::Rooms, 1), 36u);
    EXPECT_EQ(rules.ticks_to_reach(AbilityClass::Magic, JumpKind::Rooms, 20), 720u);
    // The tick count must be the smallest that reaches the distance: it gives exactly that reach,
    // and one tick less falls short.
    for (std::uint16_t units = 0; units <= 55; ++units) {
        const std::uint32_t ticks = rules.ticks_to_reach(AbilityClass::Magic, JumpKind::Tiles, units);
        EXPECT_EQ(rules.radius_of(AbilityClass::Magic, JumpKind::Tiles, ticks), units);
        // Reach 0 needs 0 ticks, and subtracting 1 from an unsigned 0 would wrap to a huge charge.
        if (ticks > 0) {
            EXPECT_LT(rules.radius_of(AbilityClass::Magic, JumpKind::Tiles, ticks - 1), units);
        }
    }
    const jump::Reach no_growth{1, 0, 5};
    EXPECT_EQ(no_growth.ticks_to_reach(60, 2), 120u);  // a zero rate divides by 1
    // With no growth the reach stays 0 for good, so the 120 ticks above are merely a finite answer
    // and not a true inverse.
    EXPECT_EQ(no_growth.radius_after(60, UINT32_MAX), 0);
}

// The expected values fit (28 * tiles + 18) / 36 in whole numbers: 23 tiles give 662 / 36 = 18 and
// 9 give 270 / 36 = 7. For the largest distance the numerator stays at UINT32_MAX and is still
// divided by 36.
TEST(JumpRules, FlightTicksRoundHalfUpAndSaturate) {
    const JumpRules rules = JumpRules::from_ticks_per_second(60);  // step_ticks 14
    struct Case {
        std::uint32_t tiles, ticks;
    };
    for (const Case& c :
         {Case{23, 18}, Case{1, 1}, Case{0, 0}, Case{9, 7}, Case{UINT32_MAX, UINT32_MAX / 36}}) {
        EXPECT_EQ(rules.fly_ticks(c.tiles), c.ticks) << c.tiles << " tiles";
    }
}

// A jump view reaches reach + 1 tiles vertically, but at least 6; a flight view reaches 13 *
// (reach + 1), as its reach counts rooms. The width is 11/6 of the height, rounded up: jump reach
// 10 gives height 11 and width 20.17, so 21. Both stop at 65535.
TEST(CameraRadius, ShowsTheWholeReach) {
    struct Case {
        std::uint16_t reach;
        CameraRadius jump, fly;
    };
    const Case cases[] = {
        {0, {11, 6}, {24, 13}},
        {5, {11, 6}, {143, 78}},
        {6, {13, 7}, {167, 91}},
        {10, {21, 11}, {263, 143}},
        {20, {39, 21}, {501, 273}},
        {21, {41, 22}, {525, 286}},
        {65535, {65535, 65535}, {65535, 65535}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jump::camera_radius_for_jump(c.reach), c.jump) << "jump reach " << c.reach;
        EXPECT_EQ(jump::camera_radius_for_fly(c.reach), c.fly) << "fly reach " << c.reach;
    }
}

TEST(RoomInWorld, OnlyTheHundredByHundredGrid) {
    EXPECT_TRUE(jump::room_in_world(0, 0));
    EXPECT_TRUE(jump::room_in_world(99, 99));
    EXPECT_FALSE(jump::room_in_world(100, 0));
    EXPECT_FALSE(jump::room_in_world(0, 100));
    // Converted to unsigned, -1 becomes 4294967295, so a room west of the grid is refused like one
    // too far east.
    EXPECT_FALSE(jump::room_in_world(static_cast<std::uint32_t>(-1), 5));
}

}  // namespace

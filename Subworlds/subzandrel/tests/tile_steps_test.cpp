// Step lengths with and without a speed of the character's own, the carried remainder across steps, and
// the grid direction of a movement intent.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "zandrel_subzandrel/grid_direction.hpp"
#include "zandrel_subzandrel/tile_steps.hpp"

namespace {

using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::movement::CharacterMass;
using zandrel_subzandrel::movement::GridMover;
using zandrel_subzandrel::movement::TileStepRules;

// 60 ticks per second and 14 ticks for a plain step, which is the length used when a character has
// no usable speed.
constexpr TileStepRules at_60_hz{60, 14};
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

CharacterMass with_speed(float tiles_per_second) {
    CharacterMass mass;
    mass.subzandrel_tiles_per_second = tiles_per_second;
    return mass;
}

TEST(TileStep, WithoutSpeedTakesHalfThePaceTimesTheStepLength) {
    struct Case {
        std::uint32_t pace_sum;
        std::uint16_t ticks;
    };
    // A pace sum of 5 gives 14 * 5 / 2 = 35 ticks. A sum of 0 counts as 1 and gives 7. The largest
    // sum would overflow 32 bits when multiplied by 14, yet must end at 65535, the most the 16-bit
    // counter can hold.
    for (const Case& c :
         {Case{2, 14}, Case{5, 35}, Case{8, 56}, Case{0, 7}, Case{1, 7}, Case{UINT32_MAX, 65535}}) {
        // The carry starts at a value other than zero, so a step without a speed that reset it
        // would be noticed.
        GridMover mover{{3, 4}, std::nullopt, 0, 123};
        at_60_hz.begin_paced_step(mover, {4, 4}, nullptr, c.pace_sum);
        EXPECT_EQ(mover.target, (TileCoord{4, 4}));
        EXPECT_EQ(mover.ticks_left, c.ticks) << "pace sum " << c.pace_sum;
        EXPECT_EQ(mover.carry_milli_ticks, 123) << "the carry is left alone";
    }
    GridMover mover;
    const TileStepRules one_tick{3, 1};
    one_tick.begin_step(mover, {1, 0}, nullptr);
    EXPECT_EQ(mover.ticks_left, 1);
}

TEST(TileStep, CarryKeepsTheAverageSpeedExact) {
    struct Step {
        std::uint16_t ticks;
        std::int16_t carry;
    };
    struct Case {
        float speed;
        std::vector<Step> steps;
    };
    // At 7 tiles per second a tile takes 60000 / 7 = 8571 milli-ticks. That rounds to 9 ticks and
    // leaves -429; then 8571 - 429 = 8142 gives 8 and 142; then 8571 + 142 = 8713 gives 9 and
    // -287.
    const Case cases[] = {
        {7.0f, {{9, -429}, {8, 142}, {9, -287}}},
        {4.0f, {{15, 0}, {15, 0}, {15, 0}}},
        {60.0f, {{1, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        const CharacterMass mass = with_speed(c.speed);
        // One mover serves all steps of a case, because each step starts from the carry the last
        // one left.
        GridMover mover;
        for (const Step& step : c.steps) {
            at_60_hz.begin_step(mover, {1, 0}, &mass);
            EXPECT_EQ(mover.ticks_left, step.ticks) << "speed " << c.speed;
            EXPECT_EQ(mover.carry_milli_ticks, step.carry) << "speed " << c.speed;
        }
    }
    // Onto a tree (pace sum 5) at 7 tiles per second: 21,428.6 milli-ticks.
    const CharacterMass seven = with_speed(7.0f);
    GridMover mover;
    // The pace is applied before rounding: 60000 / 7 * 5 / 2 rounds to 21429, so 21 ticks and a
    // carry of 429. Scaling the already rounded 8571 would lose that last milli-tick.
    at_60_hz.begin_paced_step(mover, {1, 0}, &seven, 5);
    EXPECT_EQ(mover.ticks_left, 21);
    EXPECT_EQ(mover.carry_milli_ticks, 429);
}

TEST(TileStep, UnusableSpeedFallsBackToTheStepLength) {
    // NaN fails every ordered comparison, so a check written as "speed <= 0" would let it through;
    // it has to fall back like zero and negative speeds.
    for (const float speed : {0.0f, -3.0f, nan, -0.0f}) {
        const CharacterMass mass = with_speed(speed);
        GridMover mover{{0, 0}, std::nullopt, 0, -77};
        at_60_hz.begin_step(mover, {1, 0}, &mass);
        EXPECT_EQ(mover.ticks_left, 14) << speed;
        EXPECT_EQ(mover.carry_milli_ticks, -77) << speed;
    }
}

TEST(TileStep, ExtremeSpeedsAndCarries) {
    struct Case {
        float speed;
        std::int16_t carry_before;
        std::uint16_t ticks;
        std::int16_t carry_after;
    };
    // The carry is added before rounding to ticks. For 7 tiles per second and 32767 that is 41338,
    // so 41 ticks and 338 left. With -32768 the sum is negative, so the step takes the minimum of
    // one tick and the carry is dropped. At the upper cap the leftover 32767 is cut to 500.
    const Case cases[] = {
        {inf, 200, 14, 200},  // no length at all: the plain step length
        {1e30f, 200, 1, 0},   // rounds to zero milli-ticks: one tick, carry dropped
        {1e30f, 499, 1, 0},          {1e30f, 500, 1, -500},  // the one carry that still rounds up to a tick
        {1e-30f, 0, 65535, 0},                               // capped at 65,535,000 milli-ticks
        {1e-30f, 32767, 65535, 500}, {7.0f, -32768, 1, 0},   // a carry no step could leave behind
        {7.0f, 32767, 41, 338},
    };
    for (const Case& c : cases) {
        const CharacterMass mass = with_speed(c.speed);
        GridMover mover{{0, 0}, std::nullopt, 0, c.carry_before};
        at_60_hz.begin_step(mover, {0, 1}, &mass);
        EXPECT_EQ(mover.ticks_left, c.ticks) << c.speed << " carry " << c.carry_before;
        EXPECT_EQ(mover.carry_milli_ticks, c.carry_after) << c.speed << " carry " << c.carry_before;
    }
}

TEST(GridDirection, DominantAxisOnlyAboveTheDeadZone) {
    struct Case {
        float x, y;
        std::optional<TileCoord> direction;
    };
    // The dead zone looks at the larger component, not the length: (0.4, 0.3) has length 0.5 and
    // gives nothing, while (0.5, 0) gives a step. Equal components go to x, and the sign of the
    // chosen axis sets the direction.
    const Case cases[] = {
        {0.4f, 0.3f, std::nullopt},      {1.0f, 1.0f, TileCoord{1, 0}},   {-1.0f, 0.0f, TileCoord{-1, 0}},
        {0.5f, 0.0f, TileCoord{1, 0}},   {0.0f, -0.5f, TileCoord{0, -1}}, {-0.3f, 0.9f, TileCoord{0, 1}},
        {-0.7f, 0.7f, TileCoord{-1, 0}}, {0.49999f, 0.0f, std::nullopt},  {nan, 1.0f, std::nullopt},
        {1.0f, inf, std::nullopt},       {-0.0f, -0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zandrel_subzandrel::grid_direction(c.x, c.y), c.direction) << c.x << ", " << c.y;
    }
}

}  // namespace

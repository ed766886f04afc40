// One character's tile stepping over several ticks: where steps begin, how long they last, that the
// velocity lands exactly on the target's centre, and who is left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "table_fixture.hpp"
#include "zandrel_subzandrel/tile_steps.hpp"
#include "zandrel_subzandrel/world_map.hpp"

namespace {

namespace movement = zandrel_subzandrel::movement;
namespace wm = zandrel_subzandrel::world_map;
using zandrel_subzandrel::TileCoord;
using zandrel_subzandrel::TileSet;
using zandrel_world_data::jump::JumpPhase;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::portal::PortalPhase;

// Must agree with the 60 ticks per second in the rules below; otherwise velocity times tick length
// would not add up to whole tiles.
constexpr float seconds_per_tick = 1.0f / 60.0f;
constexpr movement::TileStepRules rules{60, 14};
constexpr TileCoord open_tile{1161, 656};  // middle of room (50, 50)

// A character on the grid whose position follows its velocity, as the movement integration does later
// in the same tick.
struct Walker {
    movement::GridMover mover;
    movement::WorldPosition position;
    // A starting value that no step rule would produce at rest. It lets the tests tell a velocity
    // set to zero from one that was left untouched.
    movement::MovementVelocity velocity{7.0f, 7.0f};
    movement::MovementIntent intent;
    zandrel_world_data::subworld::SubworldId subworld{1};
    // An empty optional stands for a character without that component and is passed on as a null
    // pointer.
    std::optional<CharacterLifeState> life;
    std::optional<movement::JumpState> jump;
    std::optional<movement::PortalState> portal;
    std::optional<movement::CharacterMass> mass;
    // Not owned: the set must outlive the walker. Null means that nothing is reserved.
    const TileSet* reserved = nullptr;

    // Starts at rest on the exact centre, so a full step has to cover one whole tile.
    explicit Walker(TileCoord tile) : mover{tile, std::nullopt, 0, 0} {
        const glm::vec2 centre = wm::tile_center(tile);
        position = {centre.x, centre.y};
    }

    void tick() {
        // The step comes first and sets the velocity, which the lines below apply in the same
        // tick. On a step's last tick the mover already names the new tile, while the position
        // still needs this velocity to get there.
        movement::advance_tile_step(rules, seconds_per_tick, reserved, subworld, intent, position, velocity,
                                    mover, life ? &*life : nullptr, jump ? &*jump : nullptr,
                                    portal ? &*portal : nullptr, mass ? &*mass : nullptr);
        position.x = velocity.x * seconds_per_tick + position.x;
        position.y = velocity.y * seconds_per_tick + position.y;
    }

    // Ticks until the mover is at rest again.
    int ticks_to_rest() {
        int ticks = 0;
        // A fresh walker has no target yet, so the loop must tick once before it looks. The limit
        // of 1000 keeps a step that never ends from hanging the test.
        do {
            tick();
            ++ticks;
        } while (mover.target && ticks < 1000);
        return ticks;
    }
};

TEST(TileStepping, StepLastsItsTicksAndEndsOnTheTargetCentre) {
    struct Case {
        TileCoord from;
        movement::MovementIntent intent;
        TileCoord to;
        int ticks;
    };
    // The length is 14 ticks times half the sum of both tiles' paces. Open ground has pace 1 and a
    // tree 4: open to open gives 14 * 2 / 2 = 14, open to tree 14 * 5 / 2 = 35, tree to tree 14 *
    // 8 / 2 = 56.
    const Case cases[] = {
        {open_tile, {1.0f, 0.0f}, {1162, 656}, 14},
        {open_tile, {1.0f, 1.0f}, {1162, 656}, 14},  // ties go to x
        {open_tile, {-1.0f, 0.0f}, {1160, 656}, 14},
        {open_tile, {0.2f, -0.9f}, {1161, 655}, 14},
        {{1154, 652}, {-1.0f, 0.0f}, {1153, 652}, 35},  // onto a corner tree (pace 4)
        {{1153, 652}, {0.0f, -1.0f}, {1153, 651}, 56},  // tree to tree
    };
    for (const Case& c : cases) {
        Walker walker(c.from);
        walker.intent = c.intent;
        EXPECT_EQ(walker.ticks_to_rest(), c.ticks) << c.from.x << "," << c.from.y;
        EXPECT_EQ(walker.mover.tile, c.to);
        const glm::vec2 centre = wm::tile_center(c.to);
        // The position is summed up in floats over as many as 56 ticks, so a small tolerance is
        // needed.
        EXPECT_NEAR(walker.position.x, centre.x, 1e-3f);
        EXPECT_NEAR(walker.position.y, centre.y, 1e-3f);
    }
}

TEST(TileStepping, AOneTickStepBeginsAndEndsInTheSameTick) {
    Walker walker(open_tile);
    walker.mass = movement::CharacterMass{};
    // At 60 tiles per second and 60 ticks per second a tile takes exactly one tick.
    walker.mass->subzandrel_tiles_per_second = 60.0f;
    walker.intent = {0.0f, 1.0f};
    walker.tick();
    EXPECT_EQ(walker.mover.target, std::nullopt);
    EXPECT_EQ(walker.mover.tile, (TileCoord{1161, 657}));
    // One tile in a sixtieth of a second is a speed of 60. The velocity must remain set although
    // the step is already over, because the integration after it still has to move the character.
    EXPECT_FLOAT_EQ(walker.velocity.y, 60.0f);
}

TEST(TileStepping, NoStepWhereTheTileCannotBeEntered) {
    zandrel_subzandrel::testing::EditedMap map;
    map.set(1162, 656, 1, 0);  // water east of the open tile
    // The reserved tile lies north of the open tile, at y - 1, so it affects the second case
    // alone.
    const TileSet reserved{{1161, 655}};
    struct Case {
        TileCoord from;
        movement::MovementIntent intent;
        const char* why;
    };
    // Each case fails for a different reason. In the last one y alone would be a clear push, but a
    // single value that is not finite voids the whole intent.
    const Case cases[] = {
        {open_tile, {1.0f, 0.0f}, "water"},
        {open_tile, {0.0f, -1.0f}, "reserved for a landing"},
        {{0, 6}, {-1.0f, 0.0f}, "the world's west edge"},
        {open_tile, {0.4f, 0.3f}, "inside the dead zone"},
        {open_tile, {std::numeric_limits<float>::quiet_NaN(), 1.0f}, "not finite"},
    };
    for (const Case& c : cases) {
        Walker walker(c.from);
        walker.reserved = &reserved;
        walker.intent = c.intent;
        walker.tick();
        EXPECT_EQ(walker.mover.target, std::nullopt) << c.why;
        EXPECT_EQ(walker.mover.tile, c.from) << c.why;
        // The velocity started at (7, 7), so zero shows that a refused step actively stops the
        // character instead of leaving an old velocity running.
        EXPECT_EQ(walker.velocity, (movement::MovementVelocity{0.0f, 0.0f})) << c.why;
    }
}

TEST(TileStepping, DeathStopsNewStepsButNotOneUnderWay) {
    Walker walker(open_tile);
    walker.intent = {1.0f, 0.0f};
    walker.tick();
    walker.life = CharacterLifeState::Dead;
    // The first tick began the step while the character was alive; these 13 complete its 14 ticks
    // after death.
    for (int i = 0; i < 13; ++i) walker.tick();
    EXPECT_EQ(walker.mover.tile, (TileCoord{1162, 656}));
    EXPECT_EQ(walker.mover.target, std::nullopt);
    // The intent still points east, so death alone keeps a second step from beginning on this
    // tick.
    walker.tick();
    EXPECT_EQ(walker.mover.target, std::nullopt);
    EXPECT_EQ(walker.velocity, (movement::MovementVelocity{0.0f, 0.0f}));
}

TEST(TileStepping, OtherRulesOwnTheCharacterMeanwhile) {
    struct Case {
        const char* why;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*setup)(Walker&);
    };
    const Case cases[] = {
        {"another subworld", [](Walker& w) { w.subworld.value = 4; }},
        {"charging a jump", [](Walker& w) { w.jump = movement::JumpState{JumpPhase::Charging{}}; }},
        {"in a portal", [](Walker& w) { w.portal = movement::PortalState{PortalPhase::Ghost{}}; }},
    };
    for (const Case& c : cases) {
        Walker walker(open_tile);
        walker.mover.target = TileCoord{1162, 656};  // even a step under way is left alone
        // With ticks left and a push held, any stepping at all would change the counter, the tile
        // or the velocity.
        walker.mover.ticks_left = 5;
        walker.intent = {1.0f, 0.0f};
        c.setup(walker);
        const movement::GridMover before = walker.mover;
        walker.tick();
        EXPECT_EQ(walker.mover, before) << c.why;
        // Unlike a refused step, which sets the velocity to zero, these states leave it as it was.
        // Zeroing it here would overwrite what another rule had set.
        EXPECT_EQ(walker.velocity, (movement::MovementVelocity{7.0f, 7.0f})) << c.why;
    }
}

}  // namespace

// Movement blocking through the real tick (predicting form, where blocking is the whole collision set):
// unit-square characters against a wall and against each other.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "spatial_fixture.hpp"
#include "zandrel_simulation/spatial/blocking.hpp"

namespace {

using namespace spatial_test;

// A wall filling x from `face` to face + 2 over y in [−10, 10]. Its shape is drawn from its own origin at
// the face, so the face lies at exactly `face`.
PlacedCollisionGeometry wall_from(float face) {
    return placed(rectangle({0.0f, -10.0f}, {2.0f, 10.0f}), {face, 0.0f}, "wall");
}

void expect_velocity(glm::vec2 actual, glm::vec2 expected, const char* name) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << name;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << name;
}

TEST(MovementBlocking, AgainstAWallSlidesStopsOrLetsGo) {
    const float step = tick_travel(6.0f);  // 0.1 m per tick
    // The unit square at the origin reaches x = 0.5; its right side after this tick's move to the right.
    const float touching_after_move = (0.0f + step) + 0.5f;
    struct Case {
        const char* name;
        float face;
        glm::vec2 velocity;
        std::optional<std::uint8_t> subworld;
        glm::vec2 expected;
    };
    const Case cases[] = {
        {"diagonal into the wall slides along it", 0.55f, {6.0f, 6.0f}, std::nullopt, {0.0f, 6.0f}},
        {"straight into the wall stops", 0.55f, {6.0f, 0.0f}, std::nullopt, {0.0f, 0.0f}},
        {"a move that only touches the wall is free",
         touching_after_move,
         {6.0f, 0.0f},
         std::nullopt,
         {6.0f, 0.0f}},
        {"a move that stays clear is free", 0.65f, {6.0f, 0.0f}, std::nullopt, {6.0f, 0.0f}},
        {"already inside: moving out is allowed", 0.3f, {-6.0f, 0.0f}, std::nullopt, {-6.0f, 0.0f}},
        {"already inside: moving along it is allowed", 0.3f, {0.0f, 6.0f}, std::nullopt, {0.0f, 6.0f}},
        {"already inside: going deeper is refused", 0.3f, {6.0f, 0.0f}, std::nullopt, {0.0f, 0.0f}},
        {"in the arena subworld it is blocked", 0.55f, {6.0f, 0.0f}, std::uint8_t{4}, {0.0f, 0.0f}},
        {"on the Overworld nothing blocks", 0.55f, {6.0f, 0.0f}, std::uint8_t{1}, {6.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        CollisionScene scene(true, block_catalog(), {wall_from(c.face)});
        const engine::Entity mover = scene.spawn(Body{.velocity = c.velocity, .subworld = c.subworld});
        scene.tick();
        expect_velocity(scene.velocity(mover), c.expected, c.name);
        // The velocity left by the blocking is the one that moved the character this tick.
        const glm::vec2 travelled = scene.position(mover);
        EXPECT_NEAR(travelled.x, tick_travel(c.expected.x), 1e-5f) << c.name;
        EXPECT_NEAR(travelled.y, tick_travel(c.expected.y), 1e-5f) << c.name;
    }
}

TEST(MovementBlocking, CharactersAreJudgedAgainstTheOthersMovesOfTheSameTick) {
    // 0.15 m apart, each moving 0.1 m toward the other: only their moved poses meet.
    CollisionScene scene(true, block_catalog());
    const engine::Entity left = scene.spawn(Body{.position = {-0.575f, 0.0f}, .velocity = {6.0f, 0.0f}});
    const engine::Entity right =
        scene.spawn(Body{.position = {0.575f, 0.0f}, .velocity = {-6.0f, 0.0f}, .actor_id = 2});
    scene.tick();
    expect_velocity(scene.velocity(left), {0.0f, 0.0f}, "left");
    expect_velocity(scene.velocity(right), {0.0f, 0.0f}, "right");
    EXPECT_EQ(scene.position(left), glm::vec2(-0.575f, 0.0f));
    EXPECT_EQ(scene.position(right), glm::vec2(0.575f, 0.0f));
}

TEST(MovementBlocking, WhoIsAnObstacle) {
    struct Case {
        const char* name;
        std::optional<std::uint8_t> standing_subworld;
        glm::vec2 expected;
    };
    // A mover 0.05 m short of a standing character after its move.
    const Case cases[] = {
        {"a standing character without a subworld blocks", std::nullopt, {0.0f, 0.0f}},
        {"a standing character on the Overworld does not", std::uint8_t{1}, {-6.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        CollisionScene scene(true, block_catalog());
        const engine::Entity standing = scene.spawn(Body{.subworld = c.standing_subworld});
        const engine::Entity mover =
            scene.spawn(Body{.position = {1.05f, 0.0f}, .velocity = {-6.0f, 0.0f}, .actor_id = 2});
        scene.tick();
        expect_velocity(scene.velocity(mover), c.expected, c.name);
        EXPECT_EQ(scene.velocity(standing), glm::vec2(0.0f, 0.0f)) << c.name;
        EXPECT_EQ(scene.position(standing), glm::vec2(0.0f, 0.0f)) << c.name;
    }
}

TEST(MovementBlocking, WithoutCharacterShapesNothingIsBlocked) {
    CollisionScene scene(true, CharacterCollisionGeometryCatalog{}, {wall_from(0.55f)});
    const engine::Entity mover = scene.spawn(Body{.velocity = {6.0f, 0.0f}});
    scene.tick();
    expect_velocity(scene.velocity(mover), {6.0f, 0.0f}, "empty catalog");

    // A character whose key has no shapes passes as well, and blocks nobody.
    CollisionScene unknown(true, block_catalog(), {wall_from(0.55f)});
    const engine::Entity ghost = unknown.spawn(Body{.velocity = {6.0f, 0.0f}, .key = "ghost"});
    unknown.tick();
    expect_velocity(unknown.velocity(ghost), {6.0f, 0.0f}, "unknown key");
}

TEST(MovementBlocking, AMirroredCharacterMeetsTheWallsItsMirroredShapeReaches) {
    // Drawn facing right, off to the right of its origin: x in [0.5, 1.5]. Facing left it lies in
    // [-1.5, -0.5] instead, so at x = 4.6 it spans [3.1, 4.1], across the 4 m cell line, while the
    // unmirrored shape would lie wholly in the next cell, away from the wall.
    CharacterCollisionGeometryCatalog catalog = block_catalog();
    catalog.geometry_by_character.emplace(
        *CharacterId::from_text("lopsided"),
        CharacterCollisionGeometry{{rectangle({0.5f, -0.5f}, {1.5f, 0.5f})}, AuthoredFacing::right});
    struct Case {
        const char* name;
        BodyFacing facing;
        glm::vec2 expected;
    };
    const Case cases[] = {
        {"facing left it runs into the wall", BodyFacing::Left, {0.0f, 0.0f}},
        {"facing right the wall is far behind it", BodyFacing::Right, {-6.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        CollisionScene scene(true, catalog, {wall_from(1.05f)});  // the wall spans x in [1.05, 3.05]
        const engine::Entity mover =
            scene.spawn(Body{.position = {4.6f, 0.0f}, .velocity = {-6.0f, 0.0f}, .key = "lopsided"});
        scene.app().world().insert(mover, c.facing);
        scene.tick();
        expect_velocity(scene.velocity(mover), c.expected, c.name);
    }
}

}  // namespace

// Eye-beam hits on the server's form of the tick: the nearest living character in a beam's segment takes
// the beam's damage unless a world collider stands nearer; hits, colliders and the range end a beam.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "combat_fixture.hpp"
#include "zandrel_simulation/combat/mage_attack.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/status.hpp"

namespace {

using namespace combat_test;
using zandrel_content::derived::CollisionComponentGeometry;
using zandrel_content::derived::PlacedCollisionGeometry;
using zandrel_content::derived::WorldCollisionGeometryCatalog;
using zandrel_world_data::combat::EyeBeamState;
using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::combat::MageAttackPhase;
using zandrel_world_data::combat::MageAttackState;
using zandrel_world_data::identity::SelectedCharacter;
using zandrel_world_data::input::AttackIntent;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::status::StatusEffectState;

// A half-metre square standing with its lower left corner at (x, y).
PlacedCollisionGeometry tree_at(float x, float y) {
    zandrel_content::derived::RuntimeComponentGeometry square;
    square.name = "trunk";
    square.vertices = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}};
    square.indices = {0, 1, 2, 0, 2, 3};
    return {"tree", CollisionComponentGeometry::from_geometry(square).value(), {x, y}};
}

// Beams fly along +x at the height of the targets' heads (0.75 m above their feet).
constexpr float kBeamHeight = 0.75f;

// A mage at the origin whose two beams are already in flight, `flown` ticks after the shot.
struct BeamScene : CombatScene {
    engine::Entity mage;

    explicit BeamScene(std::uint32_t flown, std::vector<PlacedCollisionGeometry> world = {},
                       bool predicting = false)
        : CombatScene(predicting) {
        app.insert_resource(WorldCollisionGeometryCatalog{std::move(world)});
        MageAttackState shot{};
        shot.phase = MageAttackPhase::Cooldown;
        shot.phase_ticks = flown;
        shot.charge_ticks = 120;
        shot.range_meters = 20.0f;
        shot.projectile_length_meters = 2.0f;
        shot.damage_per_beam = 20.0f;
        shot.left_beam = EyeBeamState{{-0.05f, kBeamHeight}, {1.0f, 0.0f}, 0.025f, true};
        shot.right_beam = EyeBeamState{{0.1f, kBeamHeight}, {1.0f, 0.0f}, 0.025f, true};
        mage = app.world().spawn_with(AttackIntent{}, GazeDirection{1.0f, 0.0f}, WorldPosition{},
                                      BodyFacing::Authored, shot, SelectedCharacter{"mage"},
                                      StatusEffectState{}, CharacterLifeState::Alive);
    }
    engine::Entity spawn_target(float x, CharacterLifeState life = CharacterLifeState::Alive) {
        return app.world().spawn_with(WorldPosition{x, 0.0f}, SelectedCharacter{"mage"}, BodyFacing::Authored,
                                      life);
    }
    std::size_t hits_on(engine::Entity target) {
        return static_cast<std::size_t>(std::count_if(damage().begin(), damage().end(),
                                                      [&](const auto& m) { return m.target == target; }));
    }
    const MageAttackState& state() { return *app.world().get<MageAttackState>(mage); }
};

TEST(MageBeamDamage, EachBeamHitsOnceWhenItsFrontReachesATargetAndEnds) {
    BeamScene scene(0);
    const engine::Entity target = scene.spawn_target(3.0f);
    run_ticks(scene.app, 15);  // fronts at 2.45 and 2.6 m: short of the head, which starts 0.18 m before 3
    EXPECT_TRUE(scene.damage().empty());
    run_ticks(scene.app, 3);
    ASSERT_EQ(scene.damage().size(), 2u);
    for (const auto& m : scene.damage()) {
        EXPECT_EQ(m.target, target);
        EXPECT_EQ(m.source, scene.mage);
        EXPECT_FLOAT_EQ(m.amount, 20.0f);
    }
    EXPECT_FALSE(scene.state().left_beam.active || scene.state().right_beam.active);
    run_ticks(scene.app, 30);
    EXPECT_EQ(scene.damage().size(), 2u);
    EXPECT_EQ(scene.hits_on(scene.mage), 0u);  // its own head, where the beams start, is never hit
}

TEST(MageBeamDamage, OnlyTheNearestTargetInTheSegmentIsHit) {
    BeamScene scene(24);  // the next tick's segments reach from about 2.2 to 4.2 m
    const engine::Entity far = scene.spawn_target(3.6f);  // spawned first, so not first by query order
    const engine::Entity near = scene.spawn_target(3.0f);
    run_ticks(scene.app);
    EXPECT_EQ(scene.hits_on(near), 2u);
    EXPECT_EQ(scene.hits_on(far), 0u);
}

TEST(MageBeamDamage, NearerWorldColliderShieldsATargetAndEndsTheBeam) {
    struct Case {
        const char* what;
        float tree_x;
        std::size_t hits;
    };
    // The target's head begins 0.18 m before 3.0 m; the tree covers its x to x + 0.5.
    for (const Case& c : {Case{"tree in front", 2.2f, 0}, Case{"tree behind", 3.5f, 2}}) {
        BeamScene scene(24, {tree_at(c.tree_x, kBeamHeight - 0.25f)});
        const engine::Entity target = scene.spawn_target(3.0f);
        run_ticks(scene.app);
        EXPECT_EQ(scene.hits_on(target), c.hits) << c.what;
        EXPECT_FALSE(scene.state().left_beam.active || scene.state().right_beam.active) << c.what;
        run_ticks(scene.app, 10);
        EXPECT_EQ(scene.hits_on(target), c.hits) << c.what;
    }
}

TEST(MageBeamDamage, DeadDyingAndRevivingCharactersAreFlownThrough) {
    for (const auto life :
         {CharacterLifeState::Dead, CharacterLifeState::DeathConfirming, CharacterLifeState::Reviving}) {
        BeamScene scene(0);
        scene.spawn_target(3.0f, life);
        const engine::Entity behind = scene.spawn_target(6.0f);
        run_ticks(scene.app, 20);
        EXPECT_TRUE(scene.damage().empty());
        EXPECT_TRUE(scene.state().left_beam.active);
        run_ticks(scene.app, 20);
        EXPECT_EQ(scene.hits_on(behind), 2u);
    }
}

TEST(MageBeamDamage, BeamEndsAtItsRangeWithoutReachingWhatLiesBeyond) {
    for (const bool predicting : {false, true}) {
        BeamScene scene(0, {}, predicting);
        scene.app.world().get_mut<MageAttackState>(scene.mage)->range_meters = 10.0f;
        const engine::Entity beyond = scene.spawn_target(10.5f);
        run_ticks(scene.app, 59);
        EXPECT_TRUE(scene.state().left_beam.active) << predicting;
        run_ticks(scene.app);
        EXPECT_FALSE(scene.state().left_beam.active || scene.state().right_beam.active) << predicting;
        run_ticks(scene.app, 20);
        EXPECT_EQ(scene.hits_on(beyond), 0u) << predicting;
    }
}

TEST(MageBeamDamage, ClientFormDealsNoBeamDamage) {
    BeamScene scene(0, {}, true);
    scene.spawn_target(3.0f);
    run_ticks(scene.app, 40);
    EXPECT_TRUE(scene.damage().empty());
}

// Beam states that make no sense neither crash the server's tick nor leave a health that is not a number.
TEST(MageBeamDamage, NonsenseBeamsDoNoHarmBeyondTheirDamage) {
    struct Case {
        const char* what;
        void (*breaks)(MageAttackState&);
    };
    const Case cases[] = {
        {"NaN range", [](MageAttackState& s) { s.range_meters = std::numeric_limits<float>::quiet_NaN(); }},
        {"NaN damage",
         [](MageAttackState& s) { s.damage_per_beam = std::numeric_limits<float>::quiet_NaN(); }},
        {"no length", [](MageAttackState& s) { s.projectile_length_meters = 0.0f; }},
        {"endless flight", [](MageAttackState& s) { s.phase_ticks = UINT32_MAX; }},
        {"endless width",
         [](MageAttackState& s) {
             s.left_beam.width = s.right_beam.width = std::numeric_limits<float>::infinity();
         }},
        {"no direction",
         [](MageAttackState& s) {
             s.left_beam.direction = s.right_beam.direction = {0.0f, 0.0f};
         }},
    };
    for (const Case& c : cases) {
        BeamScene scene(24);
        c.breaks(*scene.app.world().get_mut<MageAttackState>(scene.mage));
        const engine::Entity target = scene.spawn_target(3.0f);
        scene.app.world().insert(target, zandrel_world_data::combat::CharacterHealth{100.0f, 100.0f});
        run_ticks(scene.app, 5);
        const float health =
            scene.app.world().get<zandrel_world_data::combat::CharacterHealth>(target)->current;
        EXPECT_GE(health, 60.0f) << c.what;
        EXPECT_LE(health, 100.0f) << c.what;
    }
}

}  // namespace

// Strikes and beams among fully equipped characters on the server's tick: their damage reaches health on
// the tick it is dealt, and a stunned mage loses its charge on the next.
#include <gtest/gtest.h>

#include "combat_fixture.hpp"

namespace {

namespace wd = zandrel_world_data;
using sim_test::embedded;
using wd::combat::HammerAttackPhase;
using wd::combat::HammerAttackState;
using wd::combat::MageAttackPhase;
using wd::combat::MageAttackState;

// The server's tick with every combat rule in place.
struct Arena : combat_test::CombatScene {
    Arena() : CombatScene(false) {}
};

TEST(CombatOnTheFullTick, LandingHammerHurtsAndStunsAChargingMage) {
    Arena arena;
    const auto& hammer = embedded().rules.hammer_geometry;
    const engine::Entity hammerer = arena.spawn("hammerer", 1, {0.0f, 0.0f});
    HammerAttackState landing{};
    landing.phase = HammerAttackPhase::Swing;
    landing.direction = {1.0f, 0.0f};
    landing.phase_ticks = 68;
    arena.set(hammerer, landing);
    arena.set(hammerer, wd::combat::WeaponAimState{});

    // The mage stands under the hammer's head, charging its eyes.
    const engine::Entity mage = arena.spawn(
        "mage", 2, {hammer.socket_offset.x + hammer.attack_radius(0.0f), hammer.socket_offset.y - 0.3f});
    arena.set(mage, MageAttackState{});
    arena.set(mage, wd::input::AttackIntent{true});

    arena.tick();
    EXPECT_EQ(arena.get<HammerAttackState>(hammerer).phase, HammerAttackPhase::Embedded);
    EXPECT_FLOAT_EQ(arena.get<wd::combat::CharacterHealth>(mage).current, 80.0f);
    EXPECT_EQ(arena.get<wd::status::StatusEffectState>(mage).stunned_ticks, 240u);
    EXPECT_EQ(arena.get<MageAttackState>(mage).phase, MageAttackPhase::Charging);

    arena.tick();
    EXPECT_EQ(arena.get<MageAttackState>(mage), MageAttackState{});
    EXPECT_FLOAT_EQ(arena.get<wd::combat::CharacterHealth>(mage).current, 80.0f);
}

TEST(CombatOnTheFullTick, BothBeamsOfAShotHurtTheHammererOnTheTickTheyArrive) {
    Arena arena;
    const engine::Entity mage = arena.spawn("mage", 1, {0.0f, 0.0f});
    const engine::Entity hammerer = arena.spawn("hammerer", 2, {3.0f, 0.0f});
    arena.set(hammerer, HammerAttackState{});
    arena.set(hammerer, wd::combat::WeaponAimState{});
    arena.set(mage, MageAttackState{});
    arena.set(mage, wd::combat::GazeDirection{1.0f, 0.0f});
    arena.set(mage, wd::input::AttackIntent{true});
    arena.tick(120);
    arena.set(mage, wd::input::AttackIntent{false});
    arena.tick();
    ASSERT_EQ(arena.get<MageAttackState>(mage).phase, MageAttackPhase::Cooldown);

    // Full charge: 20 damage per beam. The hammerer's head starts about 2.8 m out, 17 ticks of flight.
    arena.tick(14);
    EXPECT_FLOAT_EQ(arena.get<wd::combat::CharacterHealth>(hammerer).current, 100.0f);
    arena.tick(6);
    EXPECT_FLOAT_EQ(arena.get<wd::combat::CharacterHealth>(hammerer).current, 60.0f);
    arena.tick(60);
    EXPECT_FLOAT_EQ(arena.get<wd::combat::CharacterHealth>(hammerer).current, 60.0f);
}

}  // namespace

// Strike damage of a landing hammer on the server's form of the tick: the rules built from the design,
// damage by charge, who is hit and who is stunned, and that a strike lands exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat_fixture.hpp"
#include "zandrel_simulation/combat/hammer_attack.hpp"
#include "zandrel_simulation/combat/hammer_strike.hpp"
#include "zandrel_world_data/combat.hpp"
#include "zandrel_world_data/identity.hpp"
#include "zandrel_world_data/input.hpp"
#include "zandrel_world_data/life.hpp"
#include "zandrel_world_data/movement.hpp"
#include "zandrel_world_data/status.hpp"

namespace {

using namespace combat_test;
using zandrel_simulation::HammerAttackRules;
using zandrel_simulation::HammerStrikeRules;
using zandrel_world_data::combat::GazeDirection;
using zandrel_world_data::combat::HammerAttackPhase;
using zandrel_world_data::combat::HammerAttackState;
using zandrel_world_data::combat::WeaponAimState;
using zandrel_world_data::identity::SelectedCharacter;
using zandrel_world_data::input::AttackIntent;
using zandrel_world_data::life::CharacterLifeState;
using zandrel_world_data::movement::BodyFacing;
using zandrel_world_data::movement::WorldPosition;
using zandrel_world_data::status::StatusEffectState;

// Unwraps the result without a check, so it fits only records known to be valid. Tests that expect
// a refusal call from_design themselves and look at the result before they use it.
HammerStrikeRules built_in_strike() {
    return HammerStrikeRules::from_design(kRate, design().hammer, design().hammer_strike, hammer_geometry())
        .value();
}

// Seconds become ticks at 60 a second: half a second per step is 30 ticks and a four second stun
// is 240. Ten steps at a tenth of the base damage each add up to a doubling at full charge.
TEST(HammerStrikeRules, BuiltInDesignGivesStepsOfHalfASecondAndAFourSecondHeadStun) {
    const HammerStrikeRules rules = built_in_strike();
    EXPECT_EQ(rules.charge_step_ticks, 30u);
    EXPECT_EQ(rules.maximum_charge_steps, 10u);
    EXPECT_EQ(rules.stun_ticks, 240u);
    // Vector equality compares order as well, so this also pins the left region before the right
    // one.
    EXPECT_EQ(rules.stunning_components, (std::vector<std::string>{"head_left", "head_right"}));
    EXPECT_FLOAT_EQ(rules.base_damage, 20.0f);
    EXPECT_FLOAT_EQ(rules.charge_damage_share_per_step, 0.1f);
}

TEST(HammerStrikeRules, DamageGrowsByWholeChargeStepsUpToTheMaximum) {
    const HammerStrikeRules rules = built_in_strike();
    // Only finished steps count: 29 / 30 is 0 steps and leaves 20, 30 gives one step and 20 * 1.1
    // = 22, 299 gives nine steps and 38. From 300 on the ten-step cap holds the damage at 40, and
    // the largest charge must not wrap around to a small one.
    const std::pair<std::uint32_t, float> cases[] = {{0, 20.0f},    {29, 20.0f},        {30, 22.0f},
                                                     {299, 38.0f},  {300, 40.0f},       {301, 40.0f},
                                                     {5000, 40.0f}, {UINT32_MAX, 40.0f}};
    for (const auto& [charge, damage] : cases)
        EXPECT_FLOAT_EQ(rules.damage_for_charge(charge), damage) << charge;
}

TEST(HammerStrikeRules, MaximumChargeIsRoundedButNotRaisedToOne) {
    // The auto makes a copy, so the change stays in this test and the built-in record is left as
    // it was.
    auto hammer = design().hammer;
    hammer.maximum_charge_seconds = 0.001f;  // 0.06 ticks: no step can be counted
    const auto rules =
        HammerStrikeRules::from_design(kRate, hammer, design().hammer_strike, hammer_geometry());
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->maximum_charge_steps, 0u);
    // Without the cap of zero steps a charge of 1000 ticks would count 33 steps. With it the
    // factor stays at one and the base damage of 20 comes back.
    EXPECT_FLOAT_EQ(rules->damage_for_charge(1000), 20.0f);
}

TEST(HammerStrikeRules, WithoutStunningEffectsTheStunIsOneTickAndNothingStuns) {
    auto strike = design().hammer_strike;
    for (auto& entry : strike.component_effects) entry.effects = {{"SILENCED", 2.0f}};
    const auto rules = HammerStrikeRules::from_design(kRate, design().hammer, strike, hammer_geometry());
    ASSERT_TRUE(rules);
    // The tick count is not zero here, so it can't be used to tell whether a hammer stuns. The
    // empty list of stunning regions is what says that.
    EXPECT_EQ(rules->stun_ticks, 1u);
    EXPECT_TRUE(rules->stunning_components.empty());
}

// Each case breaks one thing and leaves the rest valid, so a refusal can be put down to that one
// change. The error text is the same for all of them, which is why the case name goes into the
// failure output.
TEST(HammerStrikeRules, RefusesWhatTheHammerCannotDeliver) {
    auto unknown_region = design().hammer_strike;
    unknown_region.component_effects[0].component_name = "handle";
    auto uneven_stuns = design().hammer_strike;
    // The rules hold a single stun_ticks for the whole hammer. Three seconds here against four in
    // the first entry would need 180 and 240 ticks at once, so the record is refused and neither
    // value is picked.
    uneven_stuns.component_effects[1].effects[0].duration_seconds = 3.0f;
    auto no_damage = design().hammer_strike;
    no_damage.base_damage = 0.0f;
    struct Case {
        const char* what;
        std::uint32_t rate;
        zandrel_design::HammerStrikeDesign strike;
    };
    for (const Case& c :
         {Case{"zero rate", 0, design().hammer_strike}, Case{"unknown region", kRate, unknown_region},
          Case{"two stun lengths", kRate, uneven_stuns}, Case{"invalid record", kRate, no_damage}}) {
        const auto refused =
            HammerStrikeRules::from_design(c.rate, design().hammer, c.strike, hammer_geometry());
        // Has to stop the test on failure, because the next line reads the error, which exists
        // only on a refused result.
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().text(), "HammerStrike configuration is invalid") << c.what;
    }
}

// A hammerer whose swing lands on the next tick, and whoever stands around it, on the server's tick.
struct StrikeScene : CombatScene {
    // Spawned by the constructor at the origin with a swing along +x, so it lands its own hammer
    // in every scene, even where another hammerer is under test. Such tests must keep their
    // entities out of its reach or despawn it.
    engine::Entity striker;

    // With predicting false the scene runs the server's form of the tick, with true the client's.
    // The rules go in as a resource, so a test can pass a changed design before the first tick
    // runs.
    explicit StrikeScene(HammerStrikeRules strike = built_in_strike(), bool predicting = false)
        : CombatScene(predicting) {
        app.insert_resource(std::move(strike));
        striker = spawn_hammerer({0.0f, 0.0f});
    }

    engine::Entity spawn_hammerer(WorldPosition at, GazeDirection direction = {1.0f, 0.0f},
                                  std::uint32_t charge = 0) {
        HammerAttackState swinging{};
        swinging.phase = HammerAttackPhase::Swing;
        swinging.direction = direction;
        // Tied to the swing length of the built-in hammer: one more tick lands it. With a longer
        // swing the tests that run a single tick would see no damage at all.
        swinging.phase_ticks = 68;
        swinging.charge_ticks = charge;
        return app.world().spawn_with(AttackIntent{}, WeaponAimState{}, at, swinging,
                                      SelectedCharacter{"hammerer"}, BodyFacing::Authored,
                                      StatusEffectState{}, CharacterLifeState::Alive);
    }
    // The target carries no attack state, so it can be hit but never strikes. The character name
    // selects its hurt regions, and the life state is left to the caller to test the dead and the
    // downed.
    engine::Entity spawn_target(WorldPosition at, const char* character = "mage",
                                CharacterLifeState life = CharacterLifeState::Alive) {
        return app.world().spawn_with(at, SelectedCharacter{character}, BodyFacing::Authored,
                                      StatusEffectState{}, life);
    }
    // Where a charge-0 swing of the striker along +x lands.
    WorldPosition impact() const {
        // The striker stands at the origin, so socket offset plus radius is already a world
        // position. The radius is the one for grip progress 0; a charged swing has to work out its
        // own, as DamageFollowsTheStrikersCharge does.
        const auto& g = hammer_geometry();
        return {g.socket_offset.x + g.attack_radius(0.0f), g.socket_offset.y};
    }
    // Dereferences the lookup directly, so the entity must carry a StatusEffectState. Both spawn
    // helpers add one.
    std::uint32_t stun_of(engine::Entity e) { return app.world().get<StatusEffectState>(e)->stunned_ticks; }
};

TEST(HammerStrike, HitsLivingCharactersWithHurtRegionsUnderTheLandingHammer) {
    struct Case {
        const char* what;
        float dx, dy;  // from the impact point
        const char* character;
        CharacterLifeState life;
        bool hit;
    };
    // The first row is the reference hit and the others each change one thing about it: the
    // character, the place or the life state. A miss is then due to that change and not to the
    // position.
    const Case cases[] = {
        {"under the head", 0.0f, -0.3f, "mage", CharacterLifeState::Alive, true},
        {"another kind, under the head", 0.0f, -0.3f, "rogue", CharacterLifeState::Alive, true},
        {"out of reach", 3.0f, 0.0f, "mage", CharacterLifeState::Alive, false},
        {"dead", 0.0f, -0.3f, "mage", CharacterLifeState::Dead, false},
        {"downed", 0.0f, -0.3f, "mage", CharacterLifeState::DeathConfirming, false},
        {"without hurt regions", 0.0f, -0.3f, "no_such_character", CharacterLifeState::Alive, false},
    };
    for (const Case& c : cases) {
        StrikeScene scene;
        const auto at = scene.impact();
        const engine::Entity target = scene.spawn_target({at.x + c.dx, at.y + c.dy}, c.character, c.life);
        run_ticks(scene.app);
        if (!c.hit) {
            // The striker is alive and has hurt regions too, so an empty list also shows that a
            // swing along +x doesn't touch the one who swings it.
            EXPECT_TRUE(scene.damage().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(scene.damage().size(), 1u) << c.what;
        EXPECT_EQ(scene.damage()[0].target, target);
        EXPECT_EQ(scene.damage()[0].source, scene.striker);
        EXPECT_FLOAT_EQ(scene.damage()[0].amount, 20.0f);
        // The full 240 and not 239: the countdown of this tick has already run when the strike
        // sets the stun.
        EXPECT_EQ(scene.stun_of(target), 240u) << c.what;
    }
}

TEST(HammerStrike, DamageFollowsTheStrikersCharge) {
    for (const auto& [charge, amount] :
         {std::pair{29u, 20.0f}, std::pair{30u, 22.0f}, std::pair{300u, 40.0f}}) {
        StrikeScene scene;
        // A second hammerer whose charge is under test, far from the first, with a target at its impact
        // point.
        const auto& g = hammer_geometry();
        // The radius depends on the grip, and the grip on the charge, so the target is placed by
        // the same rules the strike uses. A target left at the uncharged radius could be missed by
        // a fully charged hammer.
        const float radius = g.attack_radius(HammerAttackRules::from_design(kRate, design().hammer)
                                                 ->grip_progress(static_cast<float>(charge)));
        // Fifty metres keep this pair clear of the scene's own striker, whose hammer lands on the
        // same tick. The count of one below depends on that.
        const WorldPosition from{50.0f, 0.0f};
        const engine::Entity striker = scene.spawn_hammerer(from, {1.0f, 0.0f}, charge);
        scene.spawn_target({from.x + g.socket_offset.x + radius, from.y + g.socket_offset.y - 0.3f});
        run_ticks(scene.app);
        ASSERT_EQ(scene.damage().size(), 1u) << charge;
        EXPECT_EQ(scene.damage()[0].source, striker);
        EXPECT_FLOAT_EQ(scene.damage()[0].amount, amount) << charge;
    }
}

TEST(HammerStrike, OnlyStunningRegionsStunAndALongerStunIsKept) {
    // Only the left head region stuns here; with the attack along +x the left side is +y.
    auto strike = design().hammer_strike;
    // The list is replaced as a whole, so the right head region has no effects left but still
    // deals damage.
    strike.component_effects = {{"head_left", {{"STUNNED", 4.0f}}}};
    const auto rules =
        HammerStrikeRules::from_design(kRate, design().hammer, strike, hammer_geometry()).value();
    struct Case {
        const char* what;
        float dy;  // target position from the impact point
        std::uint32_t stun_before;
        std::uint32_t stun_after;  // the countdown of the tick runs before the strike
    };
    // In the last row the countdown takes 1000 to 999 and the strike then keeps the larger of 999
    // and 240. The right side takes damage without a stun, so its counter stays at 0.
    const Case cases[] = {{"left side", 0.04f, 0, 240},
                          {"right side", -0.96f, 0, 0},
                          {"left side, already stunned longer", 0.04f, 1000, 999}};
    for (const Case& c : cases) {
        StrikeScene scene(rules);
        const auto at = scene.impact();
        const engine::Entity target = scene.spawn_target({at.x, at.y + c.dy});
        scene.app.world().insert(target, StatusEffectState{.stunned_ticks = c.stun_before});
        run_ticks(scene.app);
        EXPECT_EQ(scene.damage().size(), 1u) << c.what;
        EXPECT_EQ(scene.stun_of(target), c.stun_after) << c.what;
    }
}

TEST(HammerStrike, StunningHitResetsTheVictimsOwnHammerButItsLandingHammerStillStrikes) {
    StrikeScene scene;
    const auto at = scene.impact();
    // A second hammerer under the first one's hammer, whose own swing lands on the same tick below it.
    const WorldPosition victim_at{at.x, at.y - 0.3f};
    const engine::Entity victim = scene.spawn_hammerer(victim_at, {0.0f, -1.0f});
    const auto& g = hammer_geometry();
    // The victim swings along -y, so the radius is subtracted from y while the socket offset is
    // added as usual. The further 0.3 puts the bystander below the impact point, as with the other
    // targets.
    const engine::Entity bystander = scene.spawn_target(
        {victim_at.x + g.socket_offset.x, victim_at.y + g.socket_offset.y - g.attack_radius(0.0f) - 0.3f});
    run_ticks(scene.app);
    // Both hammers land in one tick. The victim's state is back to its default afterwards, yet its
    // hit on the bystander has to be reported, so the reset must not swallow a strike that is
    // already landing.
    EXPECT_EQ(*scene.app.world().get<HammerAttackState>(victim), HammerAttackState{});
    std::vector<std::pair<engine::Entity, std::optional<engine::Entity>>> hits;
    for (const auto& m : scene.damage()) hits.emplace_back(m.target, m.source);
    // Searches for the pair and doesn't index, so the test doesn't depend on the order in which
    // the two strikes are reported.
    EXPECT_NE(std::find(hits.begin(), hits.end(), std::pair{victim, std::optional{scene.striker}}),
              hits.end());
    EXPECT_NE(std::find(hits.begin(), hits.end(), std::pair{bystander, std::optional{victim}}), hits.end());
}

TEST(HammerStrike, StrikerInsideItsOwnHammerHitsItself) {
    StrikeScene scene;
    // The default striker would land a hammer of its own from the same spot. Without it the single
    // hit counted below can only come from the new one.
    scene.app.world().despawn(scene.striker);
    // Along -x the impact lies at socket offset minus radius, which brings the head back over the
    // striker's own body. The strike makes no exception for its source.
    const engine::Entity striker = scene.spawn_hammerer({0.0f, 0.0f}, {-1.0f, 0.0f});
    run_ticks(scene.app);
    ASSERT_EQ(scene.damage().size(), 1u);
    EXPECT_EQ(scene.damage()[0].target, striker);
    EXPECT_EQ(scene.damage()[0].source, striker);
}

TEST(HammerStrike, DealtOnceOnTheLandingTickAndNeverOnTheClient) {
    for (const bool predicting : {false, true}) {
        StrikeScene scene(built_in_strike(), predicting);
        const auto at = scene.impact();
        scene.spawn_target({at.x, at.y - 0.3f});
        run_ticks(scene.app, 30);
        // Checked in both forms of the tick: the client's hammer lands as well, so its zero damage
        // isn't just a swing that never finished.
        EXPECT_EQ(scene.app.world().get<HammerAttackState>(scene.striker)->phase,
                  HammerAttackPhase::Embedded);
        // Thirty ticks run well past the landing, so a hammer that kept dealing damage while
        // embedded would raise the count above one.
        EXPECT_EQ(scene.damage().size(), predicting ? 0u : 1u) << predicting;
    }
}

}  // namespace

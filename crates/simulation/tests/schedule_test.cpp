// The order of one tick in both forms, and that the tick's damage is settled within the same tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation_fixture.hpp"
#include "zandrel_simulation/schedule.hpp"

namespace {

using sim_test::Simulation;

// Builds a simulation and asks its app for the resolved order of the fixed schedule; no tick is
// run.
std::vector<std::string> order_of(bool predicting) {
    Simulation sim(predicting);
    auto order = sim.app.system_order(engine::FixedUpdate);
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and the empty list returned below then fails the caller's comparison too.
    EXPECT_TRUE(order.has_value());
    return order ? *order : std::vector<std::string>{};
}

TEST(SimulationSchedule, EachFormRunsItsSystemsInTheDocumentedOrder) {
    // The predicting form has 15 systems. It leaves out both separation systems and the two that
    // turn hammer strikes and mage beams into damage, but it still applies damage that arrives by
    // other means.
    const std::vector<std::string> predicting = {"update_gaze_direction",
                                                 "update_weapon_aim",
                                                 "advance_hammer_attacks",
                                                 "advance_mage_attacks",
                                                 "tick_status_effects",
                                                 "update_exertion",
                                                 "block_colliding_movement",
                                                 "integrate_movement",
                                                 "advance_dash",
                                                 "constrain_embedded_hammer_reach",
                                                 "update_character_orientation",
                                                 "apply_damage",
                                                 "expire_mage_beams",
                                                 "finish_mage_cooldowns",
                                                 "update_character_life"};
    // The same 15 systems in the same relative order plus four more. Both separation systems run
    // before movement is blocked and integrated. The two damage causes run right before
    // apply_damage, and update_character_life comes last, so a hit dealt in this tick can still
    // change the life state in this tick.
    const std::vector<std::string> authoritative = {"update_gaze_direction",
                                                    "update_weapon_aim",
                                                    "advance_hammer_attacks",
                                                    "advance_mage_attacks",
                                                    "tick_status_effects",
                                                    "update_exertion",
                                                    "separate_overlapping_characters",
                                                    "separate_characters_from_world",
                                                    "block_colliding_movement",
                                                    "integrate_movement",
                                                    "advance_dash",
                                                    "constrain_embedded_hammer_reach",
                                                    "update_character_orientation",
                                                    "apply_hammer_strike_damage",
                                                    "apply_mage_beam_damage",
                                                    "apply_damage",
                                                    "expire_mage_beams",
                                                    "finish_mage_cooldowns",
                                                    "update_character_life"};
    // Whole lists are compared, so a missing, extra or swapped system fails. Whoever adds or moves
    // a system has to update the list of each form it runs in.
    EXPECT_EQ(order_of(true), predicting);
    EXPECT_EQ(order_of(false), authoritative);
}

TEST(SimulationSchedule, OrderHoldsWhenOtherSystemsJoinTheSets) {
    // A system added to a set later must not pull the sets' own members out of order: the resolution set
    // still follows the whole gameplay chain, the collision set still sits between exertion and movement.
    Simulation sim(true);
    // The added systems do nothing; they are named only so that their place can be looked up in
    // the resolved order.
    sim.app.add_systems(
        engine::FixedUpdate,
        engine::system([] {}).named("late_collision").in_set(zandrel_simulation::SimulationSet::Collision));
    sim.app.add_systems(
        engine::FixedUpdate,
        engine::system([] {}).named("late_resolution").in_set(zandrel_simulation::SimulationSet::Resolution));
    auto order = sim.app.system_order(engine::FixedUpdate);
    ASSERT_TRUE(order.has_value());
    // Turns a system name into its position in the order, so that "runs before" becomes a simple
    // less-than.
    const auto at = [&](const std::string& name) {
        return std::find(order->begin(), order->end(), name) - order->begin();
    };
    // Together with the next check this encloses the late system: after the exertion that sets the
    // velocity, and before the integration that uses it.
    EXPECT_LT(at("update_exertion"), at("late_collision"));
    EXPECT_LT(at("late_collision"), at("integrate_movement"));
    // In the predicting order update_character_orientation is the last system ahead of
    // apply_damage, so coming after it means coming after the whole gameplay chain.
    EXPECT_LT(at("update_character_orientation"), at("late_resolution"));
}

}  // namespace

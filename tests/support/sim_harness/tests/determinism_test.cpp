// The rollback determinism check over 10,000 ticks of the mixed world, rolling back every tick, in both
// forms of the tick. The world's Ankh is stepped onto and its second arena opens, changes and closes inside
// the replayed ticks, so both take part in the replays.
#include <gtest/gtest.h>

#include "harness_fixture.hpp"

namespace {

using namespace sim_harness;

void expect_deterministic(Form form) {
    RollbackCheckOptions options;
    options.form = form;
    options.sim = harness_test::mixed_options();
    options.ticks = 10'000;
    options.rollback_ticks = 2;
    const RollbackCheckReport report =
        harness_test::must(run_rollback_check(options, harness_test::mixed_scenario(7)));
    ASSERT_FALSE(report.mismatch) << "tick " << report.mismatch->tick << ": "
                                  << to_string(report.mismatch->difference);
    EXPECT_EQ(report.rolled_hashes, report.reference_hashes);
    EXPECT_EQ(report.reference_hashes.size(), 10'000u);
    std::uint64_t ankh_contacts = 0;
    for (const auto& [name, count] : report.messages_written) {
        std::printf("%s: %llu\n", name.c_str(), static_cast<unsigned long long>(count));
        if (name.find("AnkhContact") != std::string::npos) ankh_contacts = count;
    }
    EXPECT_GT(ankh_contacts, 0u) << "nobody stepped onto the Ankh";
}

TEST(RollbackDeterminism, AuthoritativeTickReplaysIdentically) { expect_deterministic(Form::Authoritative); }

TEST(RollbackDeterminism, PredictingTickReplaysIdentically) { expect_deterministic(Form::Predicting); }

}  // namespace

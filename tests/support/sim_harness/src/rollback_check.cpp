// Runs the straight simulation and its rolled-back twin in lockstep and compares their digests.
#include "sim_harness/rollback_check.hpp"

#include <algorithm>
#include <utility>

namespace sim_harness {

namespace {

using zandrel_world_data::input::PlayerInput;

void apply_changes(HeadlessSim& sim, const std::vector<ScheduledChange>& changes, std::uint64_t tick) {
    for (const ScheduledChange& change : changes)
        if (change.tick == tick) change.apply(sim);
}

// Everything tick `tick` starts from besides the state: the recorded inputs and the scheduled changes.
void apply(HeadlessSim& sim, const ScenarioSetup& setup, const std::vector<PlayerInput>& inputs,
           std::uint64_t tick) {
    // inputs[i] belongs to setup.bots[i], so the list needs an entry for each bot, in the same
    // order. The entities come from `setup`, which therefore has to be the one the scenario built
    // on this very `sim`.
    for (std::size_t i = 0; i < setup.bots.size(); ++i) sim.set_input(setup.bots[i].character, inputs[i]);
    apply_changes(sim, setup.changes, tick);
}

}  // namespace

// A divergence of the twins is a successful result with report.mismatch set. An error comes back
// only when a simulation cannot be created, the scenario fails or builds two different worlds, or
// a restore fails. With rollback_ticks at 0 the twin restores nothing and simply runs beside the
// reference.
engine::Result<RollbackCheckReport, HarnessError> run_rollback_check(const RollbackCheckOptions& options,
                                                                     const Scenario& scenario) {
    auto made_reference = HeadlessSim::create(options.form, options.sim);
    if (!made_reference) return engine::Err(made_reference.error());
    auto made_rolled = HeadlessSim::create(options.form, options.sim);
    if (!made_rolled) return engine::Err(made_rolled.error());
    HeadlessSim& reference = **made_reference;
    HeadlessSim& rolled = **made_rolled;

    auto reference_setup = scenario(reference);
    if (!reference_setup) return engine::Err(reference_setup.error());
    auto rolled_setup = scenario(rolled);
    if (!rolled_setup) return engine::Err(rolled_setup.error());
    std::vector<BotBinding>& bots = reference_setup->bots;
    if (const auto d = first_difference(reference, rolled))
        return engine::Err(
            HarnessError{"the scenario does not build the same world twice: " + to_string(*d)});

    const std::uint32_t k = options.rollback_ticks;
    // history[t % (k + 1)]: the rolled twin's state after tick t, for the last k + 1 ticks.
    std::vector<WorldSnapshot> history(k + 1);
    // Slot 0 starts as the state after tick 0, the freshly built world, which the first rollbacks
    // return to.
    history[0] = rolled.capture();
    std::vector<std::vector<PlayerInput>> inputs;
    inputs.reserve(options.ticks);

    RollbackCheckReport report;
    report.reference_hashes.reserve(options.ticks);
    report.rolled_hashes.reserve(options.ticks);
    for (std::uint64_t t = 1; t <= options.ticks; ++t) {
        // The bots are asked once per tick, and inputs[t - 1] keeps the answers for tick t.
        // Replays read this record, because asking a bot again would move it on to its next input.
        inputs.push_back(feed_bots(reference, bots));
        apply_changes(reference, reference_setup->changes, t);
        reference.step();
        report.reference_hashes.push_back(reference.state_hash());
        for (std::size_t i = 0; i < reference.tables().messages().size(); ++i) {
            const MessageSpan span = reference.last_tick_messages()[i];
            report.messages_written[std::string(reference.tables().messages()[i].name)] +=
                span.end - span.begin;
        }

        // The twin's frame: back to the state after tick t − 1 − back, replay up to t − 1, then tick t.
        rolled.begin_frame();
        // With k = 2, tick 1 replays nothing, tick 2 replays tick 1, and tick 5 restores the state
        // after tick 2 from slot 2 and replays 3 and 4. Without the cap the early ticks would
        // reach back before tick 0 and the unsigned index would wrap.
        const std::uint64_t back = std::min<std::uint64_t>(k, t - 1);
        if (back > 0) {
            auto restored = rolled.restore(history[(t - 1 - back) % (k + 1)]);
            if (!restored) return engine::Err(restored.error());
            for (std::uint64_t u = t - back; u < t; ++u) {
                apply(rolled, *rolled_setup, inputs[u - 1], u);
                rolled.replay_tick();
                // The replayed state replaces the stored one, so later frames start from what the
                // replay produced and a deviation in it is carried forward.
                history[u % (k + 1)] = rolled.capture();
            }
        }
        apply(rolled, *rolled_setup, inputs[t - 1], t);
        rolled.tick();
        history[t % (k + 1)] = rolled.capture();
        report.rolled_hashes.push_back(rolled.state_hash());

        // Digests are compared each tick; the costlier search for the differing part runs only
        // once they disagree. The run ends there, so both hash lists end with the mismatching
        // tick.
        if (report.rolled_hashes.back() != report.reference_hashes.back()) {
            auto d = first_difference(reference, rolled);
            report.mismatch = Mismatch{t, d ? std::move(*d)
                                            : Difference{"state digest", engine::Entity::null(),
                                                         "differs although every part compares equal"}};
            break;
        }
    }
    return report;
}

}  // namespace sim_harness

// The rollback determinism check: one simulation runs straight on; a twin runs the same inputs but, on
// every tick, first goes back k ticks and replays them as the client's networking layer does after a
// correction. Their state digests must agree after every tick; the first disagreement is named.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "sim_harness/bots.hpp"
#include "sim_harness/headless.hpp"

namespace sim_harness {

// A change the server makes to the world outside the characters' input (an arena opened or closed, say),
// made before tick `tick` (counted from 1). The straight run makes it once; the twin makes it again each
// time it replays that tick, since restoring an earlier state undoes it.
struct ScheduledChange {
    std::uint64_t tick = 0;
    std::function<void(HeadlessSim&)> apply;
};

// What a scenario sets going: the bots that play its characters and its changes, in tick order.
struct ScenarioSetup {
    std::vector<BotBinding> bots;
    std::vector<ScheduledChange> changes;
};

// Fills a fresh simulation with characters and says how it goes on. It must do the same on every call:
// the check calls it once for each twin.
using Scenario = std::function<engine::Result<ScenarioSetup, HarnessError>(HeadlessSim&)>;

struct RollbackCheckOptions {
    Form form = Form::Authoritative;
    SimOptions sim{};
    std::uint32_t ticks = 10'000;
    std::uint32_t rollback_ticks = 2;  // k: replayed ticks per frame (fewer in the first k frames)
};

struct Mismatch {
    std::uint64_t tick = 0;  // counted from 1
    Difference difference;
};

struct RollbackCheckReport {
    std::vector<std::uint64_t> reference_hashes;            // after each tick of the straight run
    std::vector<std::uint64_t> rolled_hashes;               // after each frame of the rolled-back run
    std::optional<Mismatch> mismatch;                       // the check stops at the first one
    std::map<std::string, std::uint64_t> messages_written;  // by the straight run, per message type
};

// Fails only when a simulation cannot be built, the scenario fails, or a snapshot cannot be restored.
engine::Result<RollbackCheckReport, HarnessError> run_rollback_check(const RollbackCheckOptions& options,
                                                                     const Scenario& scenario);

}  // namespace sim_harness

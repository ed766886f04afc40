// A cost measured side by side with its anchor in one run: both per-iteration figures, their ratio and the
// target the ratio is held to, as the benchmark's counters.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

// `ours` and `anchor` are totals over all iterations, in the unit the names say.
inline void report_ratio(benchmark::State& state, const std::string& ours_name, double ours,
                         const std::string& anchor_name, double anchor, double target) {
    const auto n = static_cast<double>(state.iterations());
    state.counters[ours_name] = ours / n;
    state.counters[anchor_name] = anchor / n;
    state.counters["ratio"] = ours / anchor;
    state.counters["target_ratio"] = target;
}

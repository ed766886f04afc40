// The embedded documents and every rule and catalog of the tick built from them at the configured rate,
// loaded once per program for the headless simulation.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/result.hpp"
#include "zandrel_subzandrel/game_rules.hpp"

namespace sim_harness {

// One line saying what could not be built.
struct HarnessError {
    std::string text;
    friend bool operator==(const HarnessError&, const HarnessError&) = default;
};
inline const std::string& to_string(const HarnessError& error) { return error.text; }

struct EmbeddedData {
    zandrel_subzandrel::GameDocuments documents;
    zandrel_subzandrel::GameRules rules;
};

// Loaded on the first call; every later call answers with the same data or the same error.
engine::Result<const EmbeddedData*, HarnessError> embedded_data();

// The fixed clock of `app` at the embedded tick rate, set by the rules as the game sets it (for a client
// that has networking but no rule resources); returns the step. Aborts when the embedded data fails.
engine::Duration set_embedded_clock(engine::App& app);

}  // namespace sim_harness

// Loads the embedded documents and builds the tick's rules and catalogs from them, once.
#include "sim_harness/embedded.hpp"

#include <utility>

namespace sim_harness {

namespace {

// Loads the documents, derives the rules from them and keeps the pair for the life of the process,
// for embedded_data() to hand out by pointer and set_embedded_clock() to apply to an app.
engine::Result<EmbeddedData, HarnessError> load() {
    auto documents = zandrel_subzandrel::GameDocuments::load_embedded();
    if (!documents)
        return engine::Err(HarnessError{"embedded data does not load: " + documents.error().diagnostic});
    auto rules = zandrel_subzandrel::GameRules::from_documents(*documents);
    if (!rules) return engine::Err(HarnessError{"rules do not build: " + rules.error().diagnostic});
    return EmbeddedData{std::move(documents).value(), std::move(rules).value()};
}

}  // namespace

engine::Result<const EmbeddedData*, HarnessError> embedded_data() {
    // Runs load() on the first call only; a failure is kept too, so later calls report it again
    // without retrying.
    static const engine::Result<EmbeddedData, HarnessError> loaded = load();
    if (!loaded) return engine::Err(loaded.error());
    return &loaded.value();
}

engine::Duration set_embedded_clock(engine::App& app) {
    // Needs embedded data that loads: the result is taken here without a check.
    const zandrel_subzandrel::GameRules& rules = embedded_data().value()->rules;
    zandrel_subzandrel::set_fixed_clock(app, rules);
    return rules.tick_duration;
}

}  // namespace sim_harness
